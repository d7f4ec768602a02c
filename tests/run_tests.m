function failed = run_tests(build, pattern, modules)
  % Runs the test blocks of every tests/test_*.m file (or those matching
  % PATTERN, a pattern or a cell of them) against each module of the folder
  % BUILD (default: build/ beside tests/): once with varkel the Octave-native
  % function BUILD/varkel.oct, once with varkel the MEX module
  % BUILD/mex/varkel.mex (MODULES, 'oct' or 'mex', takes one of them).
  % varkel_reference comes from BUILD/mex/ in both runs. Ends with the line
  % "N passed, N failed" over both runs.
  here = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(build)
    build = fullfile(here, '..', 'build');
  end
  if nargin < 2 || isempty(pattern)
    pattern = 'test_*.m';
  end
  if nargin < 3
    modules = {'oct', 'mex'};
  end
  build = canonicalize_file_name(build);
  files = cellfun(@(p) dir(fullfile(here, p)), cellstr(pattern), 'UniformOutput', false);
  files = vertcat(files{:});
  addpath(fullfile(build, 'mex'));
  npass = 0;
  nfail = 0;
  paths = struct('oct', fullfile(build, 'varkel.oct'), 'mex', fullfile(build, 'mex', 'varkel.mex'));
  for module = cellfun(@(m) paths.(m), cellstr(modules), 'UniformOutput', false)
    [folder, ~, ext] = fileparts(module{1});
    addpath(folder);
    clear varkel
    if ~strcmp(which('varkel'), module{1})
      error('run_tests: varkel is %s, not %s', which('varkel'), module{1});
    end
    printf('varkel%s\n', ext);
    for k = 1:numel(files)
      [n, nmax] = test(fullfile(here, files(k).name), 'quiet', stdout);
      printf('  %-26s %4d of %4d passed\n', files(k).name, n, nmax);
      npass += n;
      nfail += nmax - n;
    end
    if strcmp(ext, '.oct')
      rmpath(folder);
    end
  end
  printf('%d passed, %d failed\n', npass, nfail);
  failed = nfail > 0;
end
