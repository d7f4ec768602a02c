function failed = diff_long(count, seed)
  % Compares varkel with varkel_reference on COUNT random texts (default
  % 100000): random_json(SEED + 1) to random_json(SEED + COUNT), with SEED
  % taken from the clock when it is not given or empty. Prints the seed,
  % progress about every ten seconds, every differing text (the first 20 in
  % full), and the number of texts compared and of differences found.
  if nargin < 1 || isempty(count)
    count = 100000;
  end
  if nargin < 2 || isempty(seed)
    seed = mod(floor(time() * 1000), 2^31);
  end
  printf('comparing varkel with varkel_reference on random_json(%d + 1) to random_json(%d + %d)\n',
         seed, seed, count);
  ndiff = 0;
  start = tic();
  last = 0;
  for k = 1:count
    msg = decode_difference(random_json(seed + k));
    if ~isempty(msg)
      ndiff += 1;
      if ndiff <= 20
        printf('random_json(%d): %s\n', seed + k, msg);
      else
        printf('random_json(%d) differs\n', seed + k);
      end
    end
    if toc(start) - last >= 10 || k == count
      last = toc(start);
      printf('%d texts, %d differences, %.0f texts/s\n', k, ndiff, k / last);
      fflush(stdout);
    end
  end
  printf('%d texts compared, %d differences\n', count, ndiff);
  failed = ndiff > 0;
end
