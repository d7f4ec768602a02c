function [v, printed, err] = decode(text, fn, varargin)
  % Decodes TEXT with FN (default varkel), the options VARARGIN after it,
  % and returns the value, everything printed meanwhile (notices and
  % warnings), and the error message without the function's prefix (''
  % when there is none). Warnings are captured without the interpreter's
  % backtrace, as "warning: TEXT\n".
  if nargin < 2 || isempty(fn)
    fn = 'varkel';
  end
  v = [];
  err = '';
  printed = '';
  warning('off', 'backtrace', 'local');
  try
    printed = evalc('v = feval(fn, text, varargin{:});');
  catch e
    err = regexprep(e.message, ['^' fn ': '], '');
  end
end
