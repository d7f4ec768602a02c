function steady(rounds)
  % `make bench-steady`: how much a document's decode time moves from run
  % to run in one process when other documents, of other sizes and shapes,
  % are decoded between its runs. The documents are data/bench/*.json and
  % the API-like ones of bench/steady/api_docs.py in build/api/. Each of ROUNDS
  % (default 21) rounds decodes every document once with varkel and once
  % with jsondecode, the two in turns, the documents in an order of their
  % own each round; a document under 100 kB is decoded in a loop of as many
  % calls as make about 2 ms, and timed per call. Prints per document the
  % spread of each decoder's times, (p90 - p10) / median, and the medians.
  % Needs build/ on the path.
  if nargin < 1
    rounds = 21;
  end
  root = repo_root();
  api_docs = fullfile(fileparts(mfilename('fullpath')), 'api_docs.py');
  [status, out] = system(sprintf('python3 "%s" --out "%s"', api_docs, fullfile(root, 'build', 'api')));
  if status ~= 0
    error('steady: bench/steady/api_docs.py failed:\n%s', out);
  end
  files = [cellfun(@(f) fullfile(root, 'data', 'bench', f), {dir(fullfile(root, 'data', 'bench', '*.json')).name}, ...
                   'UniformOutput', false), strsplit(strtrim(out), "\n")];
  names = regexprep(files, '.*/', '');
  texts = cellfun(@fileread, files, 'UniformOutput', false);
  bench_machine();
  fns = {@(t) decode_loop('varkel', t), @(t) decode_loop('jsondecode', t)};
  cellfun(@(f) f({'[1]'}), fns, 'UniformOutput', false);
  calls = ones(size(texts));
  for k = find(cellfun(@numel, texts) < 100 * 2^10)
    [~, ~, ~, t] = time_decoders(repmat(texts(k), 1, 3), fns, [1 1]);
    calls(k) = max(1, round(3 * 0.002 / max(cellfun(@sum, t))));
  end
  times = NaN(numel(texts), 2, rounds);
  rand('twister', 7);
  for r = 1:rounds
    for k = randperm(numel(texts))
      order = circshift([1 2], r - 1);
      [~, ~, ~, t] = time_decoders(repmat(texts(k), 1, calls(k)), fns(order), [1 1]);
      times(k, order, r) = [t{:}] / calls(k);
    end
  end
  q = quantile(times, [0.1 0.5 0.9], 3);
  spread = (q(:, :, 3) - q(:, :, 1)) ./ q(:, :, 2);
  printf(['\nspread of the time per call over %d rounds, every other document decoded between\n' ...
          'two runs of one: (p90 - p10) / median; ms: median (p10 to p90)\n'], rounds);
  printf('%-24s %8s %6s %7s %25s %7s %25s %6s\n', 'document', 'KB', 'calls', 'varkel', 'varkel ms', ...
         'jsondec', 'jsondecode ms', 'ratio');
  for k = 1:numel(texts)
    ms = arrayfun(@(j) sprintf('%.3f (%.3f to %.3f)', 1e3 * q(k, j, [2 1 3])), 1:2, 'UniformOutput', false);
    printf('%-24s %8.1f %6d %7.2f %25s %7.2f %25s %6.2f\n', names{k}, numel(texts{k}) / 2^10, calls(k), ...
           spread(k, 1), ms{1}, spread(k, 2), ms{2}, q(k, 1, 2) / q(k, 2, 2));
  end
  printf('median spread: varkel %.3f, jsondecode %.3f; widest: varkel %.3f, jsondecode %.3f\n', ...
         median(spread), max(spread));
  printf('documents where varkel''s spread is wider than jsondecode''s: %d of %d\n', ...
         nnz(spread(:, 1) > spread(:, 2)), numel(texts));
end
