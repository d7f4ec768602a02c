function run_floor()
  % `make bench-floor`: how far varkel is from the combined floor of its
  % decode, beside jsondecode. A decoder that reads text does at least the
  % fastest known parse of it and the cheapest build of its value, so the
  % combined floor is the sum of the two: the value floor, the cheapest way
  % the interpreter's public API builds the very value varkel gives from
  % plain data prepared beforehand (floor_build, of
  % bench/floor/floor_build.cc), and simdjson's DOM parse of the same text
  % with one parser reused, which reads every number and copies every string
  % (build/bench_floor, its median). The value floor alone leaves out the
  % parse, and is printed beside. The documents: those of
  % bench/common/shapes.py from 1 MB and those of make bench; in this one
  % process, varkel, jsondecode and the floor build take turns, each
  % starting a round in turn, and the medians of their times are compared; the release of
  % each value is timed apart. Taking turns with them, the two parts of a
  % decode that come before any value are timed, each alone: the tokenizing
  % of the text, the arrays of numbers that the module reads whole passed
  % over, by jsmn's loop and by the module's structural scan in front of
  % it, and the module's reading of every number. The floor's value is
  % checked first: isequaln to varkel's (NaN equal to NaN), and the same
  % classes, sizes, field names in order and bits (floor_build ('same',
  % ...)); and the scan's tokens are as many as jsmn's loop's.
  % SHAPES (a regular expression on the shape names) and SIZES (some of 1MB,
  % 10MB, 20MB) choose a part of the shapes; the documents of make bench
  % come when neither is set. FILES, shell globs, times those files instead.
  % Needs build/, build/bench/ and bench/common/ on the path, and
  % build/bench_floor.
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
    list = [list, struct('name', bench(:, 1)', 'family', 'bench', 'size', '', 'file', bench(:, 3)', ...
                         'text', bench(:, 2)', 'shape', false)];
    clear bench
  end
  printf('%d documents, ready after %.0f s\n', numel(list), toc(started));
  varkel('[1]');
  jsondecode('[1]');
  rows = arrayfun(@(doc) measure(doc, build), list);
  report(rows);
  printf('\nbench-floor took %.0f s\n', toc(started));
end

% One document's row: the check of the floor's value, the medians of each
% builder's times, and simdjson's parse of the text.
function row = measure(doc, build)
  started = tic();
  text = doc.text;
  if isempty(text)
    text = fileread(doc.file);
  end
  row = rmfield(doc, {'file', 'text'});
  row.bytes = numel(text);
  row.check = '';
  [row.values, row.build, row.release, row.parse] = deal(NaN, NaN(1, 6), NaN(1, 3), NaN);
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
    tokens = floor_build('text', text);
    scanned = floor_build('scanned');
    if scanned ~= tokens
      if ~isempty(row.check)
        row.check = [row.check '; '];
      end
      row.check = sprintf('%sthe scan gives %d tokens, jsmn''s loop %d', row.check, scanned, tokens);
    end
    jsondecode(text);
    % Fewer rounds of the largest, a builder stopping once it has taken
    % 10 s on the document.
    rounds = 9 - 2 * (row.bytes > 2^21) - 2 * (row.bytes > 2^24);
    times = cell(1, 6);
    for r = 1:rounds
      for j = circshift(1:6, 1 - r)
        if isempty(times{j}) || sum(times{j}(:)) < 10
          [b, d] = time_once(j, text);
          times{j}(end + 1, :) = [b d];
        end
      end
    end
    row.build = cellfun(@(t) median(t(:, 1)), times);
    row.release = cellfun(@(t) median(t(:, 2)), times(1:3));
    row.runs = strjoin(cellfun(@(t) sprintf('%d', rows(t)), times(1:3), 'UniformOutput', false), '/');
    row.parse = parse_time(build, doc.file, text);
  catch err
    row.check = ['error: ' strtrim(err.message)];
  end
  fputs(stderr, sprintf('%-28s %-5s %5.2f %5.1f s %s\n', row.name, row.size, ...
                        row.build(1) / (row.build(3) + row.parse), toc(started), row.check));
end

% The median time of simdjson's parse of TEXT, in another process: from
% FILE, or for a document made in memory from a file of its own under
% BUILD/bench, removed after it.
function t = parse_time(build, file, text)
  made = isempty(file);
  if made
    file = [tempname(fullfile(build, 'bench'), 'floor-') '.json'];
    fid = fopen(file, 'w');
    fwrite(fid, text);
    fclose(fid);
  end
  unwind_protect
    t = floor_time(fullfile(build, 'bench_floor'), file) / 1000;
  unwind_protect_cleanup
    if made
      delete(file);
    end
  end_unwind_protect
end

% The time of one build by builder J (varkel, jsondecode, the floor), and
% that of the release of its value, each called by name; for J = 4 to 6,
% the time of tokenizing by jsmn's loop, of reading the numbers and of
% tokenizing with the scan, which make no value.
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
    case 6
      start = tic();
      floor_build('scanned');
      [build, release] = deal(toc(start), NaN);
      return
  end
  start = tic();
  clear v
  settle_heap();
  release = toc(start);
end

function report(rows)
  combined = arrayfun(@(r) r.build(3) + r.parse, rows);
  x_comb = arrayfun(@(r) r.build(1), rows) ./ combined;
  printf(['\nbuild time, median of the rounds, worst varkel/combined floor first. A decoder\n' ...
          'that reads text does at least the fastest known parse of it and the cheapest build\n' ...
          'of its value; the value floor alone leaves out the parse. value: the value floor,\n' ...
          'the cheapest build of varkel''s value through the interpreter''s public API, from\n' ...
          'plain data prepared beforehand. simdjson: its DOM parse of the same text, one\n' ...
          'parser reused, every number read and every string copied (median, in a process of\n' ...
          'its own). combined: the combined floor, value + simdjson. tok/val, scan/val: the\n' ...
          'tokenizing alone, by jsmn''s loop and by the module''s structural scan in front of\n' ...
          'it (the same tokens; the arrays of numbers that the module reads whole passed\n' ...
          'over), to the value floor; jsmn/scan: how many times faster the scan tokenizes.\n' ...
          'num/val: the module''s reading of every number alone, to the value floor. release:\n' ...
          'the time the value takes to be cleared. runs: of varkel/jsondecode/value floor. On\n' ...
          'a machine that others share, ratios move by 10 to 20 %%.\n']);
  printf(['%6s %6s %6s %6s %7s %8s %9s %7s  %-28s %-5s %8s %10s %10s %10s %10s %10s  %10s %10s %11s %9s ' ...
          '%8s  %s\n'], 'v/comb', 'v/val', 'v/jd', 'val/jd', 'tok/val', 'scan/val', 'jsmn/scan', 'num/val', ...
         'document', 'size', 'bytes', 'varkel', 'value', 'simdjson', 'combined', 'jsondecode', 'release v', ...
         'release jd', 'release val', 'values', 'runs', 'check');
  [~, order] = sort(x_comb, 'descend');  % NaN (errors) first
  for k = order
    r = rows(k);
    printf(['%6.2f %6.2f %6.2f %6.2f %7.2f %8.2f %9.2f %7.2f  %-28s %-5s %8s %10s %10s %10s %10s %10s  %10s ' ...
            '%10s %11s %9d %8s  %s\n'], x_comb(k), r.build(1) / r.build(3), r.build(1) / r.build(2), ...
           r.build(3) / r.build(2), r.build(4) / r.build(3), r.build(6) / r.build(3), r.build(4) / r.build(6), ...
           r.build(5) / r.build(3), r.name, r.size, ...
           bytes_text(r.bytes), time_text(r.build(1)), time_text(r.build(3)), time_text(r.parse), ...
           time_text(combined(k)), time_text(r.build(2)), time_text(r.release(1)), time_text(r.release(2)), ...
           time_text(r.release(3)), r.values, r.runs, {r.check, 'ok'}{1 + isempty(r.check)});
  end
  scan = arrayfun(@(r) r.build(6), rows);
  timed = ~isnan(scan);
  to_scan = arrayfun(@(r) r.build(4), rows(timed)) ./ scan(timed);
  printf('\njsmn/scan over %d documents: median %.2f, least %.2f; tokenizing with the scan: median %.2f GB/s\n', ...
         nnz(timed), median(to_scan), min(to_scan), median([rows(timed).bytes] ./ scan(timed)) / 1e9);

  printf('\nvarkel/combined floor by container family (the shape name''s prefix), worst first\n');
  printf('%-10s %5s %6s %6s  %s\n', 'family', 'docs', 'least', 'most', 'worst');
  families = unique({rows.family});
  most = cellfun(@(f) max(x_comb(strcmp({rows.family}, f))), families);
  [~, order] = sort(most, 'descend');
  for f = families(order)
    in = find(strcmp({rows.family}, f{1}));
    [worst, k] = max(x_comb(in));
    printf('%-10s %5d %6.2f %6.2f  %s %s\n', f{1}, numel(in), min(x_comb(in)), worst, rows(in(k)).name, ...
           rows(in(k)).size);
  end

  printf('\ntargets\n');
  labels = arrayfun(@(r) strtrim([r.name ' ' r.size]), rows, 'UniformOutput', false);
  shape = [rows.shape] & ismember({rows.size}, {'1MB', '10MB'});
  % Records (of like records, nested, of keys that vary, 64 deep),
  % coordinates and ragged rows have more values to build a byte of text.
  loose = shape & ismember({rows.family}, {'objects', 'nested', 'varkeys', 'deepobj', 'coords', 'ragged'});
  tight = shape & ~loose;
  print_target(x_comb(tight), 1.25, 'other shapes at 1 and 10 MB: varkel <= 1.25 times the combined floor', ...
               labels(tight));
  print_target(x_comb(loose), 1.5, 'records, coordinates, ragged rows at 1 and 10 MB: <= 1.5 times it', ...
               labels(loose));
  print_target(x_comb(shape), 1.6, 'every shape at 1 and 10 MB: varkel <= 1.6 times the combined floor', ...
               labels(shape));
  docs = ~[rows.shape];
  print_target(x_comb(docs), 1.4, 'documents: varkel <= 1.4 times the combined floor', labels(docs));
  print_target(x_comb(docs), 1.6, 'every document: varkel <= 1.6 times the combined floor', labels(docs));
  to_jd = arrayfun(@(r) r.build(1) / r.build(2), rows);
  near = arrayfun(@(r) r.build(3) / r.build(2) <= 0.4, rows);
  print_target(to_jd(near), 0.5, 'documents whose value floor is <= 0.4 of jsondecode: varkel <= 0.5 of it', ...
               labels(near));
  failed = ~cellfun(@isempty, {rows.check});
  printf('  %-75s %s\n', 'checks: the floor''s value is varkel''s, the scan''s tokens jsmn''s; no error', ...
         {sprintf('%d of %d documents failed', nnz(failed), numel(rows)), ...
          sprintf('all %d documents pass', numel(rows))}{1 + ~any(failed)});
end
