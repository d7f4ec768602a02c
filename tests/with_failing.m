function varargout = with_failing(name, fn, body)
  % Calls FN while the interpreter function NAME is shadowed by one that
  % raises an error (or runs BODY, which may fail for some inputs only); the
  % shadow is removed again afterwards.
  if nargin < 3
    body = sprintf('error (''shadowed %s'');', name);
  end
  dir_ = tempname();
  mkdir(dir_);
  fid = fopen(fullfile(dir_, [name '.m']), 'w');
  fprintf(fid, 'function varargout = %s (varargin)\n  %s\nend\n', name, body);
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
