function failed = run_tests(pattern)
  % Runs the test blocks of every tests/test_*.m file (or those matching
  % PATTERN) and ends with the line "N passed, N failed".
  if nargin < 1
    pattern = 'test_*.m';
  end
  here = fileparts(mfilename('fullpath'));
  files = dir(fullfile(here, pattern));
  npass = 0;
  nfail = 0;
  for k = 1:numel(files)
    [n, nmax] = test(fullfile(here, files(k).name), 'quiet', stdout);
    printf('%-28s %4d of %4d passed\n', files(k).name, n, nmax);
    npass += n;
    nfail += nmax - n;
  end
  printf('%d passed, %d failed\n', npass, nfail);
  failed = nfail > 0;
end
