function run_shapes(octave)
  % `make bench-shapes`: varkel beside jsondecode on documents of every
  % shape and size that bench/common/shapes.py writes (its help says which
  % and why), in this one process, the two taking turns; medians. Texts under
  % 0.5 MB are timed per call, as a loop over the lines of a file decodes
  % them: the same text over and over, and at 100 B also 1000 different
  % texts of the shape. Each document is checked first: the generator's
  % value (class and size of what varkel gives), varkel_reference's value
  % up to 32 kB, and no error from jsondecode. Then come simdjson's parse of
  % the number documents from 1 MB (the floor), the peak memory of each
  % decoder from 1 MB in an interpreter OCTAVE (default octave-cli) of its
  % own, the growth from 1 MB to ten times the document, and whether the
  % targets are met. The environment variable SHAPES (a regular expression
  % on the shape names) and SIZES (a comma-separated list of 100B, 10kB,
  % 1MB, 10MB, 20MB) choose a part. Last, ratio_picture draws the ratios by
  % family of shapes into doc/shapes.svg when every shape ran at every
  % size, else into build/shapes.svg. Needs build/ and build/mex/ on the
  % path.
  if nargin < 1
    octave = 'octave-cli';
  end
  build = built_varkel('run_shapes');
  every_size = '100B,10kB,1MB,10MB,20MB';
  sizes = getenv('SIZES');
  if isempty(sizes)
    sizes = every_size;
  end
  started = tic();
  bench_machine();
  docs = shape_documents(build, getenv('SHAPES'), sizes);
  printf('%d documents of %d shapes (bench/common/shapes.py --list), ready after %.0f s\n', numel(docs), ...
         numel(unique({docs.shape})), toc(started));
  varkel('[1]');
  jsondecode('[1]');
  varkel_reference('[1]');

  phases = toc(started);
  rows = arrayfun(@(d) measure(d), docs');  % a row, for the loops over it
  phases(end + 1) = toc(started);
  rows = add_floor(rows, build);
  phases(end + 1) = toc(started);
  rows = add_memory(rows, find(ismember({rows.size}, {'1MB', '10MB', '20MB'}) & ~isnan([rows.ratio])), octave, build, 1);
  phases(end + 1) = toc(started);

  report(rows);
  % Only a run of every shape at every size draws the picture that doc/
  % keeps.
  if isempty(getenv('SHAPES')) && all(ismember(strsplit(every_size, ','), strsplit(sizes, ',')))
    picture = fullfile(repo_root(), 'doc', 'shapes.svg');
  else
    picture = fullfile(build, 'shapes.svg');
  end
  [~, ~] = mkdir(fileparts(picture));
  ratio_picture(rows, picture);
  printf('\nthe ratios by family of shapes, drawn into %s\n', picture);
  printf(['\nbench-shapes took %.0f s: %.0f s to generate, %.0f s to check and time, ' ...
          '%.0f s for the floor, %.0f s for memory\n'], toc(started), diff([0 phases]));
end

% One document's row of the table: its check and times per call.
function row = measure(doc)
  started = tic();
  row = doc;
  row.bytes = str2double(doc.bytes);
  text = fileread(doc.file);
  if strcmp(doc.seq, '1')
    texts = strsplit(text, char(30))(2:end);  % each text follows an RS
    row.calls = 'lines';
  else
    texts = {text};
    row.calls = {'same', 'one'}{1 + (row.bytes >= 2^19)};
  end
  clear text
  fns = {@(t) decode_loop('varkel', t), @(t) decode_loop('jsondecode', t)};
  row.check = '';
  row.gives = '';
  try
    if ~strcmp(row.calls, 'one')
      row.check = check(texts(1:min(end, 20)), doc.expect, row.bytes <= 2^15);
    end
    switch row.calls
      case 'lines'
        [~, ~, v, times] = time_decoders(texts, fns, [7 7]);
        calls = numel(texts);
      case 'same'
        % As many calls a round as make about 10 ms of the slower decoder.
        [~, ~, ~, times] = time_decoders(repmat(texts, 1, 3), fns, [1 1]);
        calls = max(3, min(20000, round(3 * 0.01 / max(cellfun(@sum, times)))));
        [~, ~, v, times] = time_decoders(repmat(texts, 1, calls), fns, [7 7]);
      case 'one'
        % Fewer runs of the largest, but enough of varkel at 1MB and 10MB
        % for the growth between them. A decoder that takes 0.4 s at 20MB
        % runs once, which keeps the whole within six minutes; a first run
        % can take a third longer than the next (see the fast column).
        if row.bytes <= 2^21
          [~, ~, v, times] = time_decoders(texts, fns, [9 5], 2);
        elseif strcmp(row.size, '10MB')
          [~, ~, v, times] = time_decoders(texts, fns, [5 3], [0.6 0.4]);
        else
          [~, ~, v, times] = time_decoders(texts, fns, [3 3], 0.4);
        end
        calls = 1;
        row.check = expect_check(v, doc.expect);
    end
    row.gives = describe_value(v);
    clear v
    row.varkel = median(times{1}) / calls;
    row.jsondecode = median(times{2}) / calls;
    row.ratio = row.varkel / row.jsondecode;
    row.varkel_low = min(times{1}) / calls;
    row.low_ratio = row.varkel_low / (min(times{2}) / calls);
    row.runs = sprintf('%d/%dx%d', numel(times{1}), numel(times{2}), calls);
  catch err
    row.check = ['error: ' strtrim(err.message)];
    [row.varkel, row.jsondecode, row.ratio, row.varkel_low, row.low_ratio] = deal(NaN);
    row.runs = '';
  end
  [row.floor, row.x_floor, row.mem_varkel, row.mem_jsondecode] = deal(NaN);
  fputs(stderr, sprintf('%-24s %-5s %-6s %5.2f %5.1f s %s\n', row.shape, row.size, row.calls, row.ratio, ...
                        toc(started), row.check));
end

% '' when every text of TEXTS gives the value that the generator meant, the
% same value as varkel_reference's when REFERENCE is true, and no error from
% jsondecode; else what went wrong.
function problem = check(texts, expect, reference)
  problem = '';
  for k = 1:numel(texts)
    v = varkel(texts{k});
    problem = expect_check(v, expect);
    if isempty(problem) && reference && ~isequaln(v, varkel_reference(texts{k}))
      problem = 'differs from varkel_reference';
    end
    if isempty(problem)
      try
        jsondecode(texts{k});
      catch err
        problem = ['jsondecode: ' strtrim(err.message)];
      end
    end
    if ~isempty(problem)
      problem = sprintf('text %d: %s', k, problem);
      return
    end
  end
end

function problem = expect_check(v, expect)
  problem = '';
  if isempty(regexp(describe_value(v), ['^' regexptranslate('wildcard', expect) '$'], 'once'))
    problem = sprintf('varkel gives %s, not %s', describe_value(v), expect);
  end
end

% simdjson's parse of the number documents from 1 MB, beside varkel's time.
function rows = add_floor(rows, build)
  numbers = {'int', 'dec', 'd17', 'nullnum'};
  for k = find(ismember({rows.container}, {'flat', 'matrix', 'nd', 'coords', 'ragged'}) & ...
               ismember({rows.kind}, numbers) & ismember({rows.size}, {'1MB', '10MB', '20MB'}))
    rows(k).floor = floor_time(fullfile(build, 'bench_floor'), rows(k).file, 0.2) / 1000;
    rows(k).x_floor = rows(k).varkel / rows(k).floor;
  end
end

function report(rows)
  printf(['\ndecode time per call, varkel beside jsondecode, worst ratio first. ratio: of the\n' ...
          'medians; fast: of the fastest runs. calls: one document alone, the same text in a loop,\n' ...
          'or 1000 different texts of the shape in a loop (lines). runs: of varkel/of jsondecode x\n' ...
          'calls a run. floor: simdjson''s DOM parse of the text (number documents from 1 MB), and\n' ...
          'varkel''s time over it. On a machine that others share, ratios move by 10 to 20 %%\n' ...
          'from run to run, and growths by a third when it is busy.\n']);
  printf('%5s %5s  %-23s %-5s %-5s %9s %11s %11s %9s %11s %7s  %-16s %s\n', 'ratio', 'fast', 'shape', ...
         'size', 'calls', 'bytes', 'varkel', 'jsondecode', 'runs', 'floor', 'x floor', 'varkel gives', 'check');
  [~, order] = sort([rows.ratio], 'descend');  % NaN (errors) first
  for r = rows(order)
    printf('%5.2f %5.2f  %-23s %-5s %-5s %9s %11s %11s %9s %11s %7s  %-16s %s\n', r.ratio, r.low_ratio, ...
           r.shape, r.size, r.calls, bytes_text(r.bytes), time_text(r.varkel), time_text(r.jsondecode), ...
           r.runs, time_text(r.floor), number_text(r.x_floor, '%.1f'), r.gives, ...
           {r.check, 'ok'}{1 + isempty(r.check)});
  end

  big = rows(~isnan([rows.mem_varkel]));
  if ~isempty(big)
    printf(['\npeak memory of a decode from 1 MB, MB: resident memory during the decode above that\n' ...
            'before it, each decode in an interpreter of its own; worst ratio first\n']);
    printf('%5s  %-23s %-5s %9s %10s %10s\n', 'ratio', 'shape', 'size', 'bytes', 'varkel', 'jsondecode');
    [~, order] = sort([big.mem_varkel] ./ [big.mem_jsondecode], 'descend');
    for r = big(order)
      printf('%5.2f  %-23s %-5s %9s %10.1f %10.1f\n', r.mem_varkel / r.mem_jsondecode, r.shape, r.size, ...
             bytes_text(r.bytes), r.mem_varkel, r.mem_jsondecode);
    end
  end

  grow = growth(rows);
  if ~isempty(grow)
    printf(['\ngrowth of decode time with ten times the document: time at 10MB over time at 1MB\n' ...
            '(medians; fast: of the fastest runs of varkel), worst first\n']);
    printf('%7s %7s %10s  %s\n', 'varkel', 'fast', 'jsondecode', 'shape');
    [~, order] = sort([grow.varkel], 'descend');
    for g = grow(order)
      printf('%7.2f %7.2f %10.2f  %s\n', g.varkel, g.fast, g.jsondecode, g.shape);
    end
  end

  printf('\ntargets\n');
  small = [rows.bytes] <= 2^10 & ~strcmp({rows.calls}, 'one');
  target(rows(small), 1, 'texts <= 1 kB per call, every kind: ratio <= 1');
  target(rows(small & ~strcmp({rows.container}, 'scalar')), 0.7, ...
         'texts <= 1 kB per call, arrays and objects of a few members: ratio <= 0.7');
  target(rows(strcmp({rows.size}, '10kB')), 0.7, '10 kB documents: ratio <= 0.7');
  large = rows([rows.bytes] >= 2^19);
  % Cells of small mixed values: mixed values in a flat array, in rows and
  % in nested arrays.
  cells = strcmp({large.kind}, 'mixed') & ismember({large.container}, {'flat', 'cells', 'deeparr'});
  limits = 0.5 + 0.2 * cells;
  target(large, limits, '0.5 MB and up: ratio <= 0.5, cells of small mixed values <= 0.7');
  if ~isempty(grow)
    target(grow, 10.5, 'ten times the document from 1 MB: time <= 10.5 times', [grow.varkel]);
    target(grow, 10.5, '  the same, of the fastest runs', [grow.fast]);
  end
  if ~isempty(big)
    target(big, 1, 'peak memory from 1 MB: varkel <= jsondecode', [big.mem_varkel] ./ [big.mem_jsondecode]);
  end
  failed = ~cellfun(@isempty, {rows.check});
  printf('  %-75s %s\n', 'checks: the values that the generator meant, no error from either decoder', ...
         {sprintf('%d of %d documents failed', nnz(failed), numel(rows)), ...
          sprintf('all %d documents pass', numel(rows))}{1 + ~any(failed)});
end

% Prints whether every row of ROWS has a VALUE (default: its ratio) within
% LIMIT (one for all, or one a row), with the worst case.
function target(rows, limit, what, value)
  if isempty(rows)
    return
  end
  if nargin < 4
    value = [rows.ratio];
  end
  labels = {rows.shape};
  if isfield(rows, 'size')
    labels = strcat(labels, {' '}, {rows.size}, {' '}, {rows.calls});
  end
  print_target(value, limit, what, labels);
end

% Time at 10MB over time at 1MB of each shape that has both.
function grow = growth(rows)
  grow = struct('shape', {}, 'varkel', {}, 'fast', {}, 'jsondecode', {});
  for k = find(strcmp({rows.size}, '10MB'))
    one = rows(strcmp({rows.shape}, rows(k).shape) & strcmp({rows.size}, '1MB'));
    if ~isempty(one)
      grow(end + 1) = struct('shape', rows(k).shape, 'varkel', rows(k).varkel / one.varkel, ...
                             'fast', rows(k).varkel_low / one.varkel_low, ...
                             'jsondecode', rows(k).jsondecode / one.jsondecode);
    end
  end
end

function s = number_text(x, format)
  s = '';
  if ~isnan(x)
    s = sprintf(format, x);
  end
end
