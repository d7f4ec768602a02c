function run_threads(octave, build)
  % `make bench-threads`: how much faster a large document is on 2, 4 and 8
  % threads than on one, how make big's document compares with jsondecode,
  % and what threads cost in peak memory and in the release of the value.
  % In this one process varkel (text, "Threads", k) for k = 1, 2, 4 and 8
  % takes turns on each document, after a warm-up decode at every count;
  % medians. The documents: those of bench/common/shapes.py at 10MB and
  % 20MB (SHAPES, a regular expression on the shape names, or none, and
  % SIZES, some of 10MB,20MB, choose a part), the real documents of
  % data/real/ from 8 MB (unpacked by real_documents) and make big's
  % (big_document), which the default count and jsondecode decode too.
  % Then the release of a value built on 1 and on 8 threads, timed apart,
  % for make big's document and a few shapes of many small values; and the
  % same documents decoded on 1 and on 8 threads, each in an interpreter
  % OCTAVE (default octave-cli) of its own, for the peak memory and the
  % memory still held once the value is released. BUILD (default build/,
  % checked to hold the varkel on the path) keeps the documents. Needs
  % BUILD and tests/ on the path.
  if nargin < 1
    octave = 'octave-cli';
  end
  if nargin < 2
    build = built_varkel('run_threads');
  end
  counts = [1 2 4 8];
  started = tic();
  bench_machine();
  if ~isempty(getenv('VARKEL_THREADS'))
    printf('VARKEL_THREADS=%s sets the default count\n', getenv('VARKEL_THREADS'));
  end
  varkel('[1]');
  jsondecode('[1]');

  % Shapes of many small values, whose release frees the most blocks.
  many = {'flat-str', 'objects-mixed', 'nested-mixed', 'varkeys-mixed', 'cells-mixed'};
  rows = [];
  if ~strcmp(getenv('SHAPES'), 'none')
    sizes = getenv('SIZES');
    if isempty(sizes)
      sizes = '10MB,20MB';
    end
    if ~all(ismember(strsplit(sizes, ','), {'10MB', '20MB'}))
      error('run_threads: SIZES takes 10MB and 20MB (smaller texts take one thread), not %s', sizes);
    end
    docs = shape_documents(build, getenv('SHAPES'), sizes);
    largest = {'10MB', '20MB'}{1 + any(strcmp({docs.size}, '20MB'))};
    for d = docs'
      row = new_row('shape', d.shape, d.size, d.file, target_group(d.container, d.kind));
      rows = [rows, measure(row, fileread(d.file), counts, d.expect, ...
                            any(strcmp(d.shape, many)) && strcmp(d.size, largest), 15, 1.5)];
    end
  end
  phases = toc(started);
  files = real_documents();
  for f = files(cellfun(@(f) dir(f).bytes, files) >= 8 * 2^20)
    row = new_row('real', regexprep(f{1}, '.*/', ''), '', f{1}, '');
    rows = [rows, measure(row, fileread(f{1}), counts, '*', false, 15, 1.5)];
  end
  phases(end + 1) = toc(started);
  [rows, big] = measure_big(rows, build, counts);
  phases(end + 1) = toc(started);
  rows = add_peaks(rows, octave, build);
  delete(big.file);
  phases(end + 1) = toc(started);

  report(rows, big, counts);
  printf(['\nbench-threads took %.0f s: %.0f s for the shapes, %.0f s for the real documents, ' ...
          '%.0f s for make big''s, %.0f s for memory\n'], toc(started), diff([0 phases]));
end

function row = new_row(family, name, size, file, group)
  row = struct('family', family, 'name', name, 'size', size, 'file', file, 'group', group, 'bytes', NaN, ...
               'ms', NaN(1, 4), 'fast', NaN(1, 4), 'runs', '', 'gives', '', 'check', '', ...
               'release', NaN(1, 2), 'peak', NaN(1, 2), 'kept', NaN(1, 2));
end

% The targets' families: strings, records and other objects; matrices and
% N-D arrays of numbers.
function group = target_group(container, kind)
  group = '';
  if any(strcmp(container, {'objects', 'nested', 'varkeys', 'coords', 'deepobj'})) || ...
     (strcmp(container, 'flat') && any(strcmp(kind, {'str', 'strrep', 'strlong', 'utf8', 'esc'})))
    group = 'objects';
  elseif strcmp(container, 'nd') || (strcmp(container, 'matrix') && ~strcmp(kind, 'bool'))
    group = 'arrays';
  end
end

% ROW with the times of TEXT at each of COUNTS, ROUNDS runs of each or
% fewer once a count has taken BUDGET s, and when RELEASE is true those of
% the release of its value built on 1 and on 8 threads. Each count's
% warm-up decode must give what EXPECT (a wildcard on "RxC class") says, and
% the same as the others.
function row = measure(row, text, counts, expect, release, rounds, budget)
  started = tic();
  row.bytes = numel(text);
  if isempty(row.size)
    row.size = bytes_text(row.bytes);
  end
  fns = arrayfun(@(k) @(t) varkel(t, 'Threads', k), counts, 'UniformOutput', false);
  try
    % A count's first decode may start threads of the pool, which is not
    % what a decode costs.
    gives = cellfun(@(fn) describe_value(fn(text)), fns, 'UniformOutput', false);
    row.gives = gives{1};
    if isempty(regexp(row.gives, ['^' regexptranslate('wildcard', expect) '$'], 'once'))
      row.check = sprintf('gives %s, not %s', row.gives, expect);
    elseif ~all(strcmp(gives, row.gives))
      row.check = ['gives ' strjoin(unique(gives), ' or ')];
    end
    [row.ms, n, ~, times] = time_decoders(text, fns, repmat(rounds, 1, numel(counts)), budget);
    row.fast = cellfun(@min, times) * 1000;
    row.runs = sprintf('%d/%d', n(1), n(end));
    if release
      row.release = release_times(text, [1 8], 5);
    end
  catch err
    row.check = ['error: ' strtrim(err.message)];
  end
  fputs(stderr, sprintf('%-26s %-8s x8 %5.2f %5.1f s %s\n', row.name, row.size, row.ms(1) / row.ms(end), ...
                        toc(started), row.check));
end

% Medians in ms of the release of TEXT's value built on each of COUNTS
% threads, over ROUNDS rounds in which the counts take turns: clear v and
% the merging of its free blocks (settle_heap), with the blocks left over
% by the decode merged before the clock starts.
function ms = release_times(text, counts, rounds)
  times = NaN(rounds, numel(counts));
  for r = 1:rounds
    for j = circshift(1:numel(counts), 1 - r)
      v = varkel(text, 'Threads', counts(j));  %#ok<NASGU>
      settle_heap();
      start = tic();
      clear v
      settle_heap();
      times(r, j) = toc(start);
    end
  end
  ms = median(times) * 1000;
end

% make big's document at every count of COUNTS, at the default count and
% by jsondecode (a few runs: it takes seconds), a row of ROWS and BIG's
% times; its text is left in BIG.file for the peak memory.
function [rows, big] = measure_big(rows, build, counts)
  started = tic();
  [text, n] = big_document();
  big.records = n;
  big.file = fullfile(build, 'threads', 'big.json');
  [~, ~] = mkdir(fileparts(big.file));
  fid = fopen(big.file, 'w');
  fwrite(fid, text);
  fclose(fid);
  row = measure(new_row('big', 'make big', '', big.file, 'objects'), text, counts, sprintf('%dx1 struct', n), ...
                true, 7, 10);
  % The default and jsondecode, each beside the eight threads again.
  fns = {@(t) varkel(t, 'Threads', 8), @varkel, @jsondecode};
  [big.ms, big.n] = time_decoders(text, fns, [5 5 3], [10 10 30]);
  rows = [rows, row];
  fputs(stderr, sprintf('%-26s %-8s default/jsondecode %5.3f %5.1f s\n', 'make big', row.size, ...
                        big.ms(2) / big.ms(3), toc(started)));
end

% ROWS with the peak memory of a decode on 1 and on 8 threads, and the
% memory held after its release, of the rows whose release was timed, each
% decode in an interpreter OCTAVE of its own, medians of 3.
function rows = add_peaks(rows, octave, build)
  chosen = find(~isnan(arrayfun(@(r) r.release(1), rows)));
  if isempty(chosen)
    return
  end
  [peak, kept] = peak_memory(octave, {build}, {'@(t) varkel(t, "Threads", 1)', '@(t) varkel(t, "Threads", 8)'}, ...
                             {rows(chosen).file}, 3);
  for j = 1:numel(chosen)
    rows(chosen(j)).peak = peak(j, :);
    rows(chosen(j)).kept = kept(j, :);
  end
end

function report(rows, big, counts)
  printf(['\ndecode time on one thread, and the speed-up on k threads: the time on one over the\n' ...
          'time on k, of the medians of the rounds in which the counts took turns in this one\n' ...
          'process (runs: on 1/on 8 threads); fast8: of the fastest runs. Shapes worst x8\n' ...
          'first, then the real documents and make big''s. On a machine that others share,\n' ...
          'speed-ups on 8 threads move most from run to run.\n']);
  printf('%-26s %-8s %11s %6s %6s %6s %6s %7s  %-22s %s\n', 'document', 'size', '1 thread', 'x2', 'x4', 'x8', ...
         'fast8', 'runs', 'varkel gives', 'check');
  shapes = find(strcmp({rows.family}, 'shape'));
  [~, order] = sort(arrayfun(@(r) r.ms(1) / r.ms(end), rows(shapes)));  % NaN (errors) last
  for r = rows([shapes(order), find(~strcmp({rows.family}, 'shape'))])
    printf('%-26s %-8s %11s %6.2f %6.2f %6.2f %6.2f %7s  %-22s %s\n', r.name, r.size, time_text(r.ms(1) / 1000), ...
           r.ms(1) ./ r.ms(2:end), r.fast(1) / r.fast(end), r.runs, r.gives, {r.check, 'ok'}{1 + isempty(r.check)});
  end

  printf(['\nmake big''s document (%s, %d records) beside jsondecode, medians in turns of\n' ...
          '%d/%d/%d runs\n'], bytes_text(rows(end).bytes), big.records, big.n);
  printf('%-22s %11s %16s\n', 'decoder', 'time', 'over jsondecode');
  labels = {'varkel, 8 threads', 'varkel, the default', 'jsondecode'};
  for j = 1:3
    printf('%-22s %11s %16.3f\n', labels{j}, time_text(big.ms(j) / 1000), big.ms(j) / big.ms(3));
  end

  timed = rows(~isnan(arrayfun(@(r) r.release(1), rows)));
  printf(['\nrelease of the value built on 1 and on 8 threads: clear v and the merging of its\n' ...
          'free blocks, medians of 5 rounds in turns; peak memory of the decode and memory still\n' ...
          'held once its value is released, MB above what the interpreter held before the\n' ...
          'decode, each decode in an interpreter of its own, medians of 3\n']);
  printf('%-26s %-8s %11s %11s %5s  %8s %8s %5s  %8s %8s\n', 'document', 'size', 'release 1', 'release 8', ...
         '8/1', 'peak 1', 'peak 8', '8/1', 'kept 1', 'kept 8');
  for r = timed
    printf('%-26s %-8s %11s %11s %5.2f  %8.1f %8.1f %5.2f  %8.1f %8.1f\n', r.name, r.size, ...
           time_text(r.release(1) / 1000), time_text(r.release(2) / 1000), r.release(2) / r.release(1), ...
           r.peak, r.peak(2) / r.peak(1), r.kept);
  end

  printf('\ntargets\n');
  % Every shape chosen is of 10 MB or more.
  limits = [NaN 1.5 2.2 3.5];  % a count of COUNTS each
  for j = numel(counts):-1:2
    speed_target(rows(strcmp({rows.group}, 'objects')), j, counts(j), limits(j), 'strings, records, objects');
  end
  speed_target(rows(strcmp({rows.group}, 'arrays')), numel(counts), counts(end), 2.5, 'number matrices, N-D arrays');
  print_target(big.ms(1:2) / big.ms(3), 0.12, 'make big: 8 threads and the default <= 0.12 of jsondecode''s time', ...
               labels(1:2));
  memory = rows(~isnan(arrayfun(@(r) r.peak(1), rows)));
  mine = strcmp({memory.family}, 'big');
  print_target(arrayfun(@(r) r.peak(2) / r.peak(1), memory(mine)), 1.1, ...
               'make big: peak memory on 8 threads <= 1.10 of one thread''s', {'make big'});
  print_target(arrayfun(@(r) r.peak(2) / r.peak(1), memory(~mine)), 1.1, ...
               '  the same, the shapes of the release table', {memory(~mine).name});
  failed = ~cellfun(@isempty, {rows.check});
  printf('  %-75s %s\n', 'checks: the generator''s class and size, the same at every count', ...
         {sprintf('%d of %d documents failed', nnz(failed), numel(rows)), ...
          sprintf('all %d documents pass', numel(rows))}{1 + ~any(failed)});
end

% The target that the speed-up on K threads, the J-th count, of each row of
% ROWS is at least LIMIT, as print_target takes it: the time on K over the
% time on one within 1 / LIMIT.
function speed_target(rows, j, k, limit, what)
  print_target(arrayfun(@(r) r.ms(j) / r.ms(1), rows), 1 / limit, ...
               sprintf('%s: %d threads >= %.1fx (time <= %.3f of 1)', what, k, limit, 1 / limit), ...
               strcat({rows.name}, {' '}, {rows.size}));
end
