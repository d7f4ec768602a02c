function run_floor()
  % `make bench-floor`: how far varkel is from the floor of building its
  % values, the cheapest way the interpreter's public API builds the very
  % value varkel gives from plain data prepared beforehand (floor_build, of
  % bench/floor/floor_build.cc), beside jsondecode. The documents: those
  % of bench/common/shapes.py from 1 MB and those of make bench; in this one
  % process, varkel, jsondecode and the floor build take turns, each
  % starting a round in turn, and the medians of their times are compared; the release of
  % each value is timed apart. Taking turns with them, the two parts of a
  % decode that come before any value are timed, each alone: the module's
  % tokenizing of the text, the arrays of numbers that it reads whole passed
  % over, and its reading of every number. The floor's value is checked
  % first: isequaln to varkel's (NaN equal to NaN), and the same classes,
  % sizes, field names in order and bits (floor_build ('same', ...)).
  % SHAPES (a regular expression on the shape names) and SIZES (some of 1MB,
  % 10MB, 20MB) choose a part of the shapes; the documents of make bench
  % come when neither is set. FILES, shell globs, times those files instead.
  % Needs build/, build/bench/ and bench/common/ on the path.
  build = built_varkel('run_floor');
  shapes = getenv('SHAPES');
  sizes = getenv('SIZES');
  with_bench = isempty(shapes) && isempty(sizes);
  if isempty(sizes)
    sizes = '1MB,10MB,20MB';
  end
  if ~all(ismember(strsplit(sizes, ','), {'1MB', '10MB', '20MB'}))
    error('run_floor: SIZES takes 1MB, 10MB and 20MB, not %s', sizes);
  end
  started = tic();
  bench_machine();
  if isempty(getenv('FILES'))
    docs = shape_documents(build, shapes, sizes);
    list = struct('name', {docs.shape}, 'family', strtok({docs.shape}, '-'), 'size', {docs.size}, ...
                  'file', {docs.file}, 'text', '', 'shape', true);
  else
    files = own_documents(getenv('FILES'));
    list = struct('name', regexprep(files, '.*/', ''), 'family', 'files', 'size', '', 'file', files, ...
                  'text', '', 'shape', false);
    with_bench = false;
  end
  if with_bench
    bench = bench_documents(repo_root());
    list = [list, struct('name', bench(:, 1)', 'family', 'bench', 'size', '', 'file', '', ...
                         'text', bench(:, 2)', 'shape', false)];
    clear bench
  end
  printf('%d documents, ready after %.0f s\n', numel(list), toc(started));
  varkel('[1]');
  jsondecode('[1]');
  rows = arrayfun(@measure, list);
  report(rows);
  printf('\nbench-floor took %.0f s\n', toc(started));
end

% One document's row: the check of the floor's value, and the medians of
% each builder's times.
function row = measure(doc)
  started = tic();
  text = doc.text;
  if isempty(text)
    text = fileread(doc.file);
  end
  row = rmfield(doc, {'file', 'text'});
  row.bytes = numel(text);
  row.check = '';
  [row.values, row.build, row.release] = deal(NaN, NaN(1, 5), NaN(1, 3));
  row.runs = '';
  try
    v = varkel(text);
    row.values = floor_build('prepare', v);
    w = floor_build();
    if ~isequaln(v, w)
      row.check = 'the floor''s value is not isequaln to varkel''s';
    elseif ~floor_build('same', w)
      row.check = 'the floor''s value differs from varkel''s in class, size, field order or bits';
    end
    clear v w
    floor_build('text', text);
    jsondecode(text);
    % Fewer rounds of the largest, a builder stopping once it has taken
    % 10 s on the document.
    rounds = 9 - 2 * (row.bytes > 2^21) - 2 * (row.bytes > 2^24);
    times = cell(1, 5);
    for r = 1:rounds
      for j = circshift(1:5, 1 - r)
        if isempty(times{j}) || sum(times{j}(:)) < 10
          [b, d] = time_once(j, text);
          times{j}(end + 1, :) = [b d];
        end
      end
    end
    row.build = cellfun(@(t) median(t(:, 1)), times);
    row.release = cellfun(@(t) median(t(:, 2)), times(1:3));
    row.runs = strjoin(cellfun(@(t) sprintf('%d', rows(t)), times(1:3), 'UniformOutput', false), '/');
  catch err
    row.check = ['error: ' strtrim(err.message)];
  end
  fputs(stderr, sprintf('%-28s %-5s %5.2f %5.1f s %s\n', row.name, row.size, row.build(1) / row.build(3), ...
                        toc(started), row.check));
end

% The time of one build by builder J (varkel, jsondecode, the floor), and
% that of the release of its value, each called by name; for J = 4 and 5,
% the time of tokenizing and of reading the numbers, which make no value.
function [build, release] = time_once(j, text)
  switch j
    case 1
      start = tic();
      v = varkel(text);
      build = toc(start);
    case 2
      start = tic();
      v = jsondecode(text);
      build = toc(start);
    case 3
      start = tic();
      v = floor_build();
      build = toc(start);
    case 4
      start = tic();
      floor_build('tokens');
      [build, release] = deal(toc(start), NaN);
      return
    case 5
      start = tic();
      floor_build('numbers');
      [build, release] = deal(toc(start), NaN);
      return
  end
  start = tic();
  clear v
  settle_heap();
  release = toc(start);
end

function report(rows)
  x_floor = arrayfun(@(r) r.build(1) / r.build(3), rows);
  printf(['\nbuild time, median of the rounds, worst varkel/floor first. floor: the cheapest\n' ...
          'build of varkel''s value through the interpreter''s public API, from plain data\n' ...
          'prepared beforehand. tok/flo, num/flo: the module''s tokenizing alone (the arrays\n' ...
          'of numbers that it reads whole passed over) and its reading of every number\n' ...
          'alone, to the floor. release: the time the value takes to be cleared. runs: of\n' ...
          'varkel/jsondecode/floor. On a machine that others share, ratios move by 10 to 20 %%.\n']);
  printf('%6s %6s %6s %7s %7s  %-28s %-5s %8s %10s %10s %10s  %10s %10s %10s %9s %8s  %s\n', 'v/flo', ...
         'v/jd', 'flo/jd', 'tok/flo', 'num/flo', 'document', 'size', 'bytes', 'varkel', 'jsondecode', 'floor', ...
         'release v', 'release jd', 'release f', 'values', 'runs', 'check');
  [~, order] = sort(x_floor, 'descend');  % NaN (errors) first
  for r = rows(order)
    printf('%6.2f %6.2f %6.2f %7.2f %7.2f  %-28s %-5s %8s %10s %10s %10s  %10s %10s %10s %9d %8s  %s\n', ...
           r.build(1) / r.build(3), r.build(1) / r.build(2), r.build(3) / r.build(2), r.build(4) / r.build(3), ...
           r.build(5) / r.build(3), r.name, r.size, ...
           bytes_text(r.bytes), time_text(r.build(1)), time_text(r.build(2)), time_text(r.build(3)), ...
           time_text(r.release(1)), time_text(r.release(2)), time_text(r.release(3)), r.values, r.runs, ...
           {r.check, 'ok'}{1 + isempty(r.check)});
  end

  printf('\nvarkel/floor by container family (the shape name''s prefix), worst first\n');
  printf('%-10s %5s %6s %6s  %s\n', 'family', 'docs', 'least', 'most', 'worst');
  families = unique({rows.family});
  most = cellfun(@(f) max(x_floor(strcmp({rows.family}, f))), families);
  [~, order] = sort(most, 'descend');
  for f = families(order)
    in = find(strcmp({rows.family}, f{1}));
    [worst, k] = max(x_floor(in));
    printf('%-10s %5d %6.2f %6.2f  %s %s\n', f{1}, numel(in), min(x_floor(in)), worst, rows(in(k)).name, ...
           rows(in(k)).size);
  end

  printf('\ntargets\n');
  shape = [rows.shape];
  target(rows(shape), x_floor(shape), 1.25, 'shapes from 1 MB: varkel <= 1.25 times the floor');
  target(rows(shape), x_floor(shape), 1.4, 'shapes from 1 MB: varkel <= 1.4 times the floor');
  to_jd = arrayfun(@(r) r.build(1) / r.build(2), rows);
  near = arrayfun(@(r) r.build(3) / r.build(2) <= 0.4, rows);
  target(rows(near), to_jd(near), 0.5, 'documents whose floor is <= 0.4 of jsondecode: varkel <= 0.5 of it');
  % Where the floor and the numbers' reading alone, or with the tokenizing,
  % already pass 1.25 times the floor, no decode of this design meets the
  % first target.
  if any(shape)
    least = @(parts) arrayfun(@(r) sum(r.build(parts)) / r.build(3), rows(shape));
    printf('  %-72s on %d of %d shapes\n', 'above 1.25 times the floor with the numbers'' reading alone', ...
           nnz(least([3 5]) > 1.25), nnz(shape));
    printf('  %-72s on %d of %d shapes\n', ...
           'above 1.25 times the floor with the tokenizing and the numbers'' reading', nnz(least(3:5) > 1.25), ...
           nnz(shape));
  end
  failed = ~cellfun(@isempty, {rows.check});
  printf('  %-72s %s\n', 'checks: the floor''s value is varkel''s, no error from either decoder', ...
         {sprintf('%d of %d documents failed', nnz(failed), numel(rows)), ...
          sprintf('all %d documents pass', numel(rows))}{1 + ~any(failed)});
end

% Prints whether every one of ROWS has its VALUE within LIMIT, with the
% worst case.
function target(rows, value, limit, what)
  if isempty(rows)
    printf('  %-72s no document\n', what);
    return
  end
  [~, k] = max(value);
  over = nnz(~(value <= limit));  % NaN (errors) counts as missed
  verdict = {sprintf('met on %d', numel(rows)), sprintf('MISSED on %d of %d', over, numel(rows))}{1 + (over > 0)};
  printf('  %-72s %s; worst %.2f: %s %s\n', what, verdict, value(k), rows(k).name, rows(k).size);
end
