function run_options()
  % `make bench-options`: what the options cost, and whether a JSON Lines
  % log decodes faster in one call than the other ways. First varkel(t)
  % beside varkel(t, "Strict", true) and varkel(t, "Unicode", true) on the
  % documents of make bench, the real documents of data/real/ (unpacked
  % into build/real/) and the shapes of make bench-shapes at 1 MB: the three
  % and the default again, whose ratio to the first is the noise, take turns
  % in this one process, medians; texts under 0.5 MB are timed per call in a
  % loop. Then logs of web-service records (access_log) of
  % 1,000, 10,000 and 100,000 lines, of like records and mixed, decoded
  % five ways (lines_report says which). DOCS, a regular expression on the
  % document names, and LINES, some of 1000,10000,100000, choose a part;
  % either set to none leaves its part out. Needs build/ and tests/ on the
  % path.
  build = built_varkel('run_options');
  started = tic();
  bench_machine();
  docs = [];
  if ~strcmp(getenv('DOCS'), 'none')
    docs = documents(build, getenv('DOCS'));
  end
  sizes = str2double(strsplit(getenv('LINES'), ','));
  if isempty(getenv('LINES'))
    sizes = [1000 10000 100000];
  elseif strcmp(getenv('LINES'), 'none')
    sizes = [];
  elseif ~all(ismember(sizes, [1000 10000 100000]))
    error('run_options: LINES takes 1000, 10000 and 100000, not %s', getenv('LINES'));
  end
  printf('%d documents, ready after %.0f s\n', numel(docs), toc(started));
  varkel('[1]');
  jsondecode('[1]');
  % Some documents warn of duplicate keys thousands of times, which would
  % be printed at every call and timed with it.
  warnings = warning();
  warning('off', 'all');
  unwind_protect
    phases = toc(started);
    costs = arrayfun(@option_costs, docs);  % [] for none
    phases(end + 1) = toc(started);
    logs = [];
    for n = sizes
      logs = [logs, log_times(n, false), log_times(n, true)];
    end
    phases(end + 1) = toc(started);
  unwind_protect_cleanup
    warning(warnings);
  end_unwind_protect
  costs_report(costs);
  lines_report(logs);
  printf('\nbench-options took %.0f s: %.0f s to prepare, %.0f s for the options, %.0f s for the logs\n', ...
         toc(started), diff([0 phases]));
end

% The documents of make bench, the real ones and the shapes at 1 MB whose
% names match CHOSEN: set, name, text (of a generated one) and file.
function docs = documents(build, chosen)
  bench = bench_documents(repo_root());
  docs = struct('set', 'bench', 'name', bench(:, 1)', 'text', bench(:, 2)', 'file', bench(:, 3)');
  clear bench
  real = real_documents();
  docs = [docs, struct('set', 'real', 'name', regexprep(real, '.*/', ''), 'text', '', 'file', real)];
  shapes = shape_documents(build, '', '1MB');
  docs = [docs, struct('set', 'shapes', 'name', {shapes.shape}, 'text', '', 'file', {shapes.file})];
  if ~isempty(chosen)
    docs = docs(~cellfun(@isempty, regexp({docs.name}, chosen, 'once')));
    if isempty(docs)
      error('run_options: DOCS=%s chooses none of the documents', chosen);
    end
  end
end

% One document's row: its \u escapes, whether Strict takes it, and the
% time per call of each decode.
function row = option_costs(doc)
  started = tic();
  text = doc.text;
  if isempty(text)
    text = fileread(doc.file);
  end
  row.set = doc.set;
  row.name = doc.name;
  row.bytes = numel(text);
  % Outside strings there is no backslash, and inside one each escape
  % begins where the one before it ends.
  row.escapes = nnz(strcmp(regexp(text, '\\.', 'match'), '\u'));
  row.fault = '';
  try
    varkel(text, 'Strict', true);
  catch err
    row.fault = strtrim(err.message);
  end
  % The default decode twice: the second's ratio to the first is the noise
  % of this text's ratios.
  options = {{}, {'Strict', true}, {'Unicode', true}, {}};
  used = [true, isempty(row.fault), true, true];
  fns = cell(1, numel(options));
  for j = find(used)
    o = options{j};
    fns{j} = @(texts) options_loop(texts, o);
  end
  fns = fns(used);
  % Under 0.5 MB, as many calls a run as make about 10 ms of the default
  % decode.
  row.calls = 1;
  if row.bytes < 2^19
    [~, ~, ~, times] = time_decoders(repmat({text}, 1, 3), fns(1), 1);
    row.calls = max(3, min(20000, round(3 * 0.01 / times{1})));
  end
  [~, ~, v, times] = time_decoders(repmat({text}, 1, row.calls), fns, repmat(31, 1, numel(fns)), 3);
  row.gives = describe_value(v);
  clear v
  [med, low] = deal(NaN(1, numel(options)));
  med(used) = cellfun(@median, times) / row.calls;
  low(used) = cellfun(@min, times);
  row.default = med(1);
  row.ratios = med(2:end) / med(1);  % Strict, Unicode, the default again
  row.fast = low(2:end) / low(1);
  row.runs = sprintf('%dx%d', max(cellfun(@numel, times)), row.calls);
  fputs(stderr, sprintf('%-7s %-32s %5.2f %5.2f %5.2f %5.1f s %s\n', row.set, row.name, row.ratios, toc(started), ...
                        row.fault));
end

% Decodes each text of TEXTS in turn with varkel and the options OPTIONS (a
% cell of names and values), as a loop over the lines of a file calls it;
% returns the last value.
function v = options_loop(texts, options)
  for k = 1:numel(texts)
    v = varkel(texts{k}, options{:});
  end
end

function costs_report(rows)
  if isempty(rows)
    return
  end
  printf(['\ntime per call of varkel(t, "Strict", true) and varkel(t, "Unicode", true) over\n' ...
          'varkel(t), worst Strict first. The four decodes (the default twice) took turns in\n' ...
          'this one process; ratios: of the medians; again: the second default decode over the\n' ...
          'first, the noise of that row; S fast, U fast: of the fastest runs. \\u: the \\u escapes\n' ...
          'of the text. runs: of each x calls a run (texts under 0.5 MB are decoded again and\n' ...
          'again in a loop).\n']);
  printf('%6s %7s %6s %6s %6s  %-6s %-32s %9s %6s %10s %8s  %-17s %s\n', 'Strict', 'Unicode', 'again', ...
         'S fast', 'U fast', 'set', 'document', 'size', '\u', 'default', 'runs', 'varkel gives', 'Strict says');
  ratios = vertcat(rows.ratios);
  [~, order] = sort(ratios(:, 1), 'descend');  % NaN (rejected) first
  for r = rows(order')
    printf('%6.3f %7.3f %6.3f %6.3f %6.3f  %-6s %-32s %9s %6d %10s %8s  %-17s %s\n', r.ratios, r.fast(1:2), ...
           r.set, r.name, bytes_text(r.bytes), r.escapes, time_text(r.default), r.runs, r.gives, ...
           {r.fault, 'ok'}{1 + isempty(r.fault)});
  end
  noise = abs(ratios(:, 3) - 1);
  printf('noise, |again - 1|: median %.3f, 90th percentile %.3f, largest %.3f\n', median(noise), ...
         quantile(noise, 0.9), max(noise));

  labels = strcat({rows.set}, {' '}, {rows.name});
  valid = cellfun(@isempty, {rows.fault});
  plain = [rows.escapes] == 0;
  printf('\ntargets\n');
  print_target(ratios(valid, 1)', 1.05, 'Strict on documents it takes: time <= 1.05 times the default', ...
               labels(valid));
  print_target(ratios(plain, 2)', 1.02, 'Unicode on texts without \u: time <= 1.02 times (no cost; 2 % for noise)', ...
               labels(plain));
  escaped = arrayfun(@(r) sprintf('; %s %s (%d, Unicode %.2f)', r.set, r.name, r.escapes, r.ratios(2)), ...
                     rows(~plain), 'UniformOutput', false);
  printf('  texts with \\u escapes: %d of %d%s\n', nnz(~plain), numel(rows), [escaped{:}]);
  rejected = strcat({'; '}, labels(~valid));
  printf('  documents that Strict rejects: %d of %d%s\n', nnz(~valid), numel(rows), [rejected{:}]);
end

% A log of N lines of web-service records (mixed or alike) timed five ways
% and (e) again: the medians and the fastest runs per value.
function log = log_times(n, mixed)
  started = tic();
  lines = access_log(n, mixed);
  in.text = [strjoin(lines, "\n") "\n"];
  in.lines = lines;
  in.array = ['[' strjoin(lines, ',') ']'];
  in.again = [in.array ' '];
  log.lines = n;
  log.kind = {'alike', 'mixed'}{1 + mixed};
  log.bytes = numel(in.text);
  v = varkel(in.text, 'Lines', true);
  log.gives = describe_value(v);
  log.check = {'differs from the array''s value', 'ok'}{1 + isequal(v, varkel(in.array))};
  clear v
  fns = {@(in) varkel(in.text, 'Lines', true), @(in) decode_loop('jsondecode', in.lines), ...
         @(in) decode_loop('varkel', in.lines), @(in) varkel(['[' strjoin(in.lines, ',') ']']), ...
         @(in) varkel(in.array), @(in) varkel(in.again)};
  % (a) and (e) are alike to a few %, hence more runs of them; and (e)
  % again, whose ratio to (e) is the noise of theirs. It decodes a copy of
  % the text, which the run of (e) just before it would otherwise leave in
  % the cache.
  [med, ~, ~, times] = time_decoders(in, fns, [31 11 11 11 31 31], 10);
  log.per_value = med / 1000 / n;
  log.fast = cellfun(@min, times) / n;
  log.runs = strjoin(arrayfun(@num2str, cellfun(@numel, times(1:5)), 'UniformOutput', false), '/');
  fputs(stderr, sprintf('%6d %-5s %5.2f %5.2f %5.1f s %s\n', n, log.kind, log.per_value([2 5]) / log.per_value(1), ...
                        toc(started), log.check));
end

function lines_report(logs)
  if isempty(logs)
    return
  end
  printf(['\nJSON Lines logs of web-service records (bench/options/access_log.m): time per value,\n' ...
          'medians of runs in turns in this one process. alike: every record of the same keys in\n' ...
          'the same order; mixed: server errors carry one more key and one record in 200 starts\n' ...
          'with another, which makes a cell of records.\n' ...
          '  (a) varkel(text, "Lines", true)\n' ...
          '  (b) a loop of jsondecode over the lines, split beforehand (decode_loop: keeps the last\n' ...
          '      value alone, which a loop that keeps every value would add to)\n' ...
          '  (c) the same loop of varkel\n' ...
          '  (d) varkel([''['' strjoin(lines, '','') '']'']), the join timed\n' ...
          '  (e) varkel of that array text, joined beforehand\n' ...
          'fast: (a)/(e) of the fastest runs. again: (e) timed again over (e), the noise of\n' ...
          '(a)/(e). runs: of (a)/(b)/(c)/(d)/(e)\n']);
  printf('%7s %-5s %9s  %-16s %8s %8s %8s %8s %8s  %7s %7s %6s %6s  %-14s %s\n', 'lines', 'log', 'size', ...
         'varkel gives', '(a) us', '(b) us', '(c) us', '(d) us', '(e) us', '(a)/(b)', '(a)/(e)', 'fast', 'again', ...
         'runs', 'check');
  for g = logs
    printf('%7d %-5s %9s  %-16s %8.2f %8.2f %8.2f %8.2f %8.2f  %7.3f %7.3f %6.3f %6.3f  %-14s %s\n', g.lines, ...
           g.kind, bytes_text(g.bytes), g.gives, g.per_value(1:5) * 1e6, g.per_value(1) / g.per_value(2), ...
           g.per_value(1) / g.per_value(5), g.fast(1) / g.fast(5), g.per_value(6) / g.per_value(5), g.runs, g.check);
  end

  labels = strcat(arrayfun(@(n) sprintf('%d lines', n), [logs.lines], 'UniformOutput', false), {' '}, {logs.kind});
  per_value = vertcat(logs.per_value);
  one_call = per_value(:, 1) ./ per_value(:, 2);
  like_array = per_value(:, 1) ./ per_value(:, 5);
  tenk = [logs.lines] == 10000;
  printf('\ntargets\n');
  print_target(one_call(tenk)', 0.5, '10,000-line logs, (a)/(b): one call <= 0.5 times a loop of jsondecode', ...
               labels(tenk));
  print_target(like_array(tenk)', 1, '10,000-line logs, (a)/(e): per value <= one array text of the records', ...
               labels(tenk));
  print_target(one_call', 0.5, 'every log, (a)/(b) <= 0.5', labels);
  print_target(like_array', 1, 'every log, (a)/(e) <= 1', labels);
  failed = ~strcmp({logs.check}, 'ok');
  printf('  %-75s %s\n', 'checks: (a) gives the value of (e)', ...
         {sprintf('%d of %d logs failed', nnz(failed), numel(logs)), ...
          sprintf('all %d logs pass', numel(logs))}{1 + ~any(failed)});
end
