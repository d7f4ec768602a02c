function build = built_varkel(caller)
  % The build folder beside bench/, after checking that its varkel.oct is
  % the varkel on the path; CALLER names the benchmark in the error.
  build = fullfile(repo_root(), 'build');
  if ~strcmp(which('varkel'), fullfile(build, 'varkel.oct'))
    error('%s: varkel is %s, not %s', caller, which('varkel'), fullfile(build, 'varkel.oct'));
  end
end
