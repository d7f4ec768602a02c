function [v, printed, err] = decode(text, fn)
  % Decodes TEXT with FN (default varkel) and returns the value, everything
  % printed meanwhile (notices and warnings), and the error message without
  % the function's prefix ('' when there is none).
  if nargin < 2
    fn = 'varkel';
  end
  v = [];
  err = '';
  printed = '';
  try
    printed = evalc('v = feval(fn, text);');
  catch e
    err = regexprep(e.message, ['^' fn ': '], '');
  end
end
