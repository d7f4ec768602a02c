function varargout = with_failing(name, fn)
  % Calls FN while the interpreter function NAME is shadowed by one that
  % raises an error; the shadow is removed again afterwards.
  dir_ = tempname();
  mkdir(dir_);
  fid = fopen(fullfile(dir_, [name '.m']), 'w');
  fprintf(fid, 'function varargout = %s (varargin)\n  error (''shadowed %s'');\nend\n', name, name);
  fclose(fid);
  warning('off', 'Octave:shadowed-function', 'local');
  addpath(dir_);
  unwind_protect
    [varargout{1:nargout}] = fn();
  unwind_protect_cleanup
    rmpath(dir_);
    delete(fullfile(dir_, [name '.m']));
    rmdir(dir_);
  end_unwind_protect
end
