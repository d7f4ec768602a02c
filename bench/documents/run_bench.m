function run_bench(octave)
  % Times varkel (the Octave-native function), the MEX module (as
  % varkel_mex) and jsondecode in this one process on the documents of
  % data/bench and on generated ones, beside simdjson's DOM parse of the same
  % text (build/bench_floor: the floor); measures the peak memory of
  % decoding each document in a fresh OCTAVE process (default octave-cli) of
  % its own (peak_memory); and shows how decode time grows with a document
  % ten times the size. Times are medians over rounds in which the decoders
  % take turns. Needs build/ (and build/mex/) on the path.
  if nargin < 1
    octave = 'octave-cli';
  end
  root = repo_root();
  build = fullfile(root, 'build');
  files = dir(fullfile(root, 'data', 'bench', '*.json'));
  bench_machine();
  % The MEX module, under a name of its own beside the Octave-native varkel;
  % the generated documents go to files there too, for the floor and the
  % memory's interpreters to read.
  [fns, tmp] = mex_decoders(build);
  unwind_protect
    docs = bench_documents(root);
    for k = find(cellfun(@isempty, docs(:, 3)))'
      docs{k, 3} = fullfile(tmp, sprintf('doc%d.json', k));
      fid = fopen(docs{k, 3}, 'w');
      fwrite(fid, docs{k, 2});
      fclose(fid);
    end

    printf(['\ndecode time, ms (median of the rounds; rounds in brackets), ratios to jsondecode,\n' ...
            'and simdjson''s DOM parse of the same text (median ms) with varkel''s time over it\n']);
    printf('%-28s %6s %13s %13s %13s %6s %6s %9s %7s  %s\n', 'document', 'MB', 'varkel', ...
           'MEX module', 'jsondecode', 'varkel', 'MEX', 'simdjson', 'x floor', 'varkel gives');
    for k = 1:rows(docs)
      [t, n, v] = time_decoders(docs{k, 2}, fns, [9 5 9]);
      floor_ms = floor_time(fullfile(build, 'bench_floor'), docs{k, 3});
      cols = arrayfun(@(j) sprintf('%7.1f (%d)', t(j), n(j)), 1:3, 'UniformOutput', false);
      printf('%-28s %6.1f %13s %13s %13s %6.2f %6.2f %9.2f %7.1f  %s\n', docs{k, 1}, ...
             numel(docs{k, 2}) / 2^20, cols{:}, t(1) / t(3), t(2) / t(3), floor_ms, t(1) / floor_ms, ...
             describe_value(v));
      clear v
      fflush(stdout);
    end

    printf(['\npeak memory of decoding a document, MB (resident memory during the decode above\n' ...
            'that before it, each decode in an interpreter of its own; median of 3 runs)\n']);
    printf('%-28s %6s %10s %10s %10s %8s\n', 'document', 'MB', 'varkel', 'MEX module', 'jsondecode', ...
           'varkel');
    m = peak_memory(octave, {fullfile(build, 'mex'), build, tmp}, {'varkel', 'varkel_mex', 'jsondecode'}, ...
                    docs(:, 3), 3);
    for k = 1:rows(docs)
      printf('%-28s %6.1f %10.1f %10.1f %10.1f %8.2f\n', docs{k, 1}, numel(docs{k, 2}) / 2^20, m(k, :), ...
             m(k, 1) / m(k, 3));
    end
    fflush(stdout);

    printf('\ngrowth of decode time with ten times the document\n');
    printf('%-40s %10s %10s %10s\n', 'documents', 'varkel', 'MEX module', 'jsondecode');
    for k = 1:numel(files)
      one = ['[' docs{k, 2} ']'];
      ten = ['[' strjoin(repmat(docs(k, 2), 1, 10), ',') ']'];
      t1 = time_decoders(one, fns, [9 5 9]);
      t10 = time_decoders(ten, fns, [9 5 9]);
      printf('%-40s %10.2f %10.2f %10.2f\n', ['10 vs 1 copies of ' files(k).name], t10 ./ t1);
      fflush(stdout);
    end
    t1 = time_decoders(keys_text(10000), fns, [9 5 9]);
    t10 = time_decoders(keys_text(100000), fns, [9 5 9]);
    printf('%-40s %10.2f %10.2f %10.2f\n', '100,000 vs 10,000 keys', t10 ./ t1);
  unwind_protect_cleanup
    rmpath(tmp);
    confirm_recursive_rmdir(false, 'local');
    rmdir(tmp, 's');
  end_unwind_protect
end
