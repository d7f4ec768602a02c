function run_real(octave)
  % `make bench-real`: varkel beside jsondecode on the real documents of
  % data/real/ (data/README.md says where each comes from), unpacked into
  % build/real/ by real_documents and checked against data/real/SHA256SUMS.
  % Each document is checked first: varkel's value against
  % varkel_reference's (saved_bytes) and the warnings that each prints, and
  % no error from jsondecode. Then the two take turns on it in this one
  % process, medians; texts under 0.5 MB are timed per call in a loop.
  % Then the peak memory of each decoder from 1 MB, each decode in an
  % interpreter OCTAVE (default octave-cli) of its own, and whether the
  % targets are met. The environment variable FILES, shell globs of other
  % documents, times those instead. With SPREAD set to 1 it times the
  % spread of repeated runs instead (spread), without the checks and the
  % memory. DOCS, a regular expression on the file names, chooses a
  % part. Needs build/, build/mex/ and tests/ on the path.
  if nargin < 1
    octave = 'octave-cli';
  end
  build = built_varkel('run_real');
  started = tic();
  bench_machine();
  if isempty(getenv('FILES'))
    files = real_documents();
    [status, out] = system(sprintf('cd "%s" && sha256sum --quiet -c "%s" 2>&1', fileparts(files{1}), ...
                                   fullfile(repo_root(), 'data', 'real', 'SHA256SUMS')));
    if status ~= 0
      error('run_real: the unpacked documents are not the published ones:\n%s', out);
    end
  else
    files = own_documents(getenv('FILES'));
  end
  names = regexprep(files, '.*/', '');
  chosen = isempty(getenv('DOCS')) | ~cellfun(@isempty, regexp(names, getenv('DOCS'), 'once'));
  if ~any(chosen)
    error('run_real: DOCS=%s chooses none of the documents', getenv('DOCS'));
  end
  files = files(chosen);
  names = names(chosen);
  varkel('[1]');
  jsondecode('[1]');
  varkel_reference('[1]');
  if strcmp(getenv('SPREAD'), '1')
    spread(files, names, 21);
    printf('\nbench-real SPREAD=1 took %.0f s\n', toc(started));
    return
  end

  phases = toc(started);
  rows = cellfun(@measure, files, names, 'UniformOutput', false);
  rows = [rows{:}];
  phases(end + 1) = toc(started);
  rows = add_memory(rows, find([rows.bytes] >= 2^20 & ~isnan([rows.ratio])), octave, build, 3);
  phases(end + 1) = toc(started);
  report(rows);
  printf('\nbench-real took %.0f s: %.0f s to unpack, %.0f s to check and time, %.0f s for memory\n', ...
         toc(started), diff([0 phases]));
end

% One document's row of the table: its check and times per call.
function row = measure(file, name)
  started = tic();
  row.name = name;
  text = fileread(file);
  row.bytes = numel(text);
  row.file = file;
  [row.check, row.warns, check_seconds] = check(text);
  % The warnings that check compared would otherwise be printed at every
  % call and timed with it.
  warnings = warning();
  warning('off', 'all');
  fns = {@(t) decode_loop('varkel', t), @(t) decode_loop('jsondecode', t)};
  try
    row.calls = calls_a_run(text, fns);
    [~, ~, v, times] = time_decoders(repmat({text}, 1, row.calls), fns, [11 11], 4);
    row.gives = describe_value(v);
    clear v
    row.varkel = median(times{1}) / row.calls;
    row.jsondecode = median(times{2}) / row.calls;
    row.low_ratio = min(times{1}) / min(times{2});
    row.runs = sprintf('%d/%dx%d', numel(times{1}), numel(times{2}), row.calls);
  catch err
    row.check = ['error: ' strtrim(err.message)];
    [row.calls, row.varkel, row.jsondecode, row.low_ratio] = deal(NaN);
    [row.gives, row.runs] = deal('');
  end
  warning(warnings);
  row.ratio = row.varkel / row.jsondecode;
  [row.mem_varkel, row.mem_jsondecode] = deal(NaN);
  fputs(stderr, sprintf('%-32s %5.2f %5.1f s (check %.1f s) %s\n', name, row.ratio, toc(started), ...
                        check_seconds, row.check));
end

% The number of calls in a run: one for a text of 0.5 MB and more, else as
% many as make about 10 ms of the slower decoder.
function calls = calls_a_run(text, fns)
  calls = 1;
  if numel(text) < 2^19
    [~, ~, ~, times] = time_decoders(repmat({text}, 1, 3), fns, [1 1]);
    calls = max(3, min(20000, round(3 * 0.01 / max(cellfun(@sum, times)))));
  end
end

% '' when varkel gives the value of varkel_reference and the same warnings,
% and jsondecode decodes the text; else what went wrong. WARNS says what
% varkel warned.
function [problem, warns, seconds] = check(text)
  started = tic();
  problem = '';
  warning('off', 'backtrace', 'local');
  try
    printed = evalc('v = varkel(text);');
    printed_reference = evalc('r = varkel_reference(text);');
    file = tempname();
    if ~isequal(saved_bytes(v, file), saved_bytes(r, file))
      if isequaln(v, r)
        problem = 'the values of varkel_reference, but other classes, field order or storage';
      else
        problem = 'differs from varkel_reference';
      end
    elseif ~strcmp(printed, printed_reference)
      problem = 'prints other warnings than varkel_reference';
    end
    clear v r
    warns = warning_summary(printed);
  catch err
    problem = ['error: ' strtrim(err.message)];
    warns = '';
  end
  if isempty(problem)
    try
      jsondecode(text);
    catch err
      problem = ['jsondecode: ' strtrim(err.message)];
    end
  end
  seconds = toc(started);
end

% The bytes of VALUE in Octave's binary format, written to FILE: its
% class, size and realness, every number and string, and the field names
% in their order, at every level. Two values that give the same bytes are
% the same; isequaln takes more than a minute on the largest document, and
% overlooks classes and the order of fields.
function bytes = saved_bytes(value, file)
  save('-binary', file, 'value');
  f = fopen(file);
  bytes = fread(f, Inf, 'uint8=>uint8');
  fclose(f);
  delete(file);
end

% The warnings of the text PRINTED, each with its count.
function summary = warning_summary(printed)
  texts = regexp(printed, '(?<=warning: )[^\n]*', 'match');
  if isempty(texts)
    summary = '';
    return
  end
  [unique_texts, ~, index] = unique(texts);
  counts = accumarray(index(:), 1)';
  summary = strjoin(cellfun(@(t, n) sprintf('warns %s x%d', t, n), unique_texts, num2cell(counts), ...
                            'UniformOutput', false), ', ');
end

function report(rows)
  printf(['\ndecode time per call, varkel beside jsondecode, worst ratio first. ratio: of the\n' ...
          'medians, which the decoders took in turns in this one process; fast: of the fastest\n' ...
          'runs. runs: of varkel/of jsondecode x calls a run (texts under 0.5 MB are decoded\n' ...
          'again and again in a loop). On a machine that others share, ratios move by 10 to\n' ...
          '20 %% from run to run.\n']);
  printf('%5s %5s  %-32s %9s %11s %13s %10s  %-16s %s\n', 'ratio', 'fast', 'document', 'size', ...
         'varkel ms', 'jsondecode ms', 'runs', 'varkel gives', 'check');
  [~, order] = sort([rows.ratio], 'descend');  % NaN (errors) first
  for r = rows(order)
    check = {r.check, 'ok'}{1 + isempty(r.check)};
    if ~isempty(r.warns)
      check = [check '; ' r.warns];
    end
    printf('%5.2f %5.2f  %-32s %9s %11.3f %13.3f %10s  %-16s %s\n', r.ratio, r.low_ratio, r.name, ...
           bytes_text(r.bytes), r.varkel * 1e3, r.jsondecode * 1e3, r.runs, r.gives, check);
  end

  big = rows(~isnan([rows.mem_varkel]));
  if ~isempty(big)
    printf(['\npeak memory of a decode from 1 MB, MB: resident memory during the decode above that\n' ...
            'before it, each decode in an interpreter of its own, median of 3; worst ratio first\n']);
    printf('%5s  %-32s %9s %10s %10s\n', 'ratio', 'document', 'size', 'varkel', 'jsondecode');
    [~, order] = sort([big.mem_varkel] ./ [big.mem_jsondecode], 'descend');
    for r = big(order)
      printf('%5.2f  %-32s %9s %10.1f %10.1f\n', r.mem_varkel / r.mem_jsondecode, r.name, ...
             bytes_text(r.bytes), r.mem_varkel, r.mem_jsondecode);
    end
  end

  printf('\ntargets\n');
  large = rows([rows.bytes] >= 100 * 2^10);
  small = rows([rows.bytes] < 100 * 2^10);
  print_target([large.ratio], 0.45, 'documents of 100 kB and more: ratio <= 0.45', {large.name});
  print_target([small.ratio], 0.5, 'documents under 100 kB, per call in a loop: ratio <= 0.5', {small.name});
  print_target([rows.ratio], 0.6, 'every document: ratio <= 0.6', {rows.name});
  if ~isempty(big)
    print_target([big.mem_varkel] ./ [big.mem_jsondecode], 1, 'peak memory from 1 MB: varkel <= jsondecode', ...
                 {big.name});
  end
  failed = ~cellfun(@isempty, {rows.check});
  printf('  %-75s %s\n', 'checks: varkel_reference''s value, classes and warnings; no jsondecode error', ...
         {sprintf('%d of %d documents failed', nnz(failed), numel(rows)), ...
          sprintf('all %d documents pass', numel(rows))}{1 + ~any(failed)});
end

% Times ROUNDS runs of each document of FILES, varkel and jsondecode in
% turns, with every other document decoded between two runs of one, and
% prints the spread of each decoder's times, (p90 - p10) / median, worst
% first. The documents keep their order from round to round, so that each
% follows the same one: the first decode after a large value is freed can
% take tens to hundreds of ms longer, whichever decoder makes it.
function spread(files, names, rounds)
  warnings = warning();
  warning('off', 'all');
  fns = {@(t) decode_loop('varkel', t), @(t) decode_loop('jsondecode', t)};
  texts = cellfun(@(file) {fileread(file)}, files);
  calls = cellfun(@(text) calls_a_run(text, fns), texts);
  times = repmat({NaN(1, rounds)}, numel(files), 2);
  for r = 1:rounds
    order = circshift([1 2], r - 1);
    for k = 1:numel(files)
      [~, ~, ~, t] = time_decoders(repmat(texts(k), 1, calls(k)), fns(order), [1 1]);
      for j = 1:2
        times{k, order(j)}(r) = t{j} / calls(k);
      end
    end
    fputs(stderr, sprintf('round %d of %d\n', r, rounds));
  end
  warning(warnings);
  q = cellfun(@(t) quantile(t, [0.1 0.5 0.9]), times, 'UniformOutput', false);
  spreads = cellfun(@(p) (p(3) - p(1)) / p(2), q);
  printf(['\nspread of the times per call over %d runs of each document, with every other\n' ...
          'document decoded between two of them: (p90 - p10) / median, worst spread of varkel\n' ...
          'first. ratio: of the medians. Each document follows the same one in every round.\n'], rounds);
  printf('%-49s  %-36s  %s\n', '', 'varkel', 'jsondecode');
  printf('%-32s %9s %6s  %6s %29s  %6s %29s %6s\n', 'document', 'size', 'calls', 'spread', ...
         'ms: median (p10 to p90)', 'spread', 'ms: median (p10 to p90)', 'ratio');
  [~, order] = sort(spreads(:, 1), 'descend');
  for k = order'
    ms = cellfun(@(p) sprintf('%.3f (%.3f to %.3f)', p([2 1 3]) * 1e3), q(k, :), 'UniformOutput', false);
    printf('%-32s %9s %6d  %6.2f %29s  %6.2f %29s %6.2f\n', names{k}, bytes_text(numel(texts{k})), calls(k), ...
           spreads(k, 1), ms{1}, spreads(k, 2), ms{2}, q{k, 1}(2) / q{k, 2}(2));
  end
  [worst, k] = max(spreads);
  printf('median spread: varkel %.2f, jsondecode %.2f; worst: varkel %.2f (%s), jsondecode %.2f (%s)\n', ...
         median(spreads), worst(1), names{k(1)}, worst(2), names{k(2)});
end
