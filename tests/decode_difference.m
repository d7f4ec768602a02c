function msg = decode_difference(text, fa, fb, opts_a, opts_b)
  % Decodes TEXT with FA and FB (default varkel and varkel_reference), with
  % the options OPTS_A and OPTS_B (cells of name/value pairs; default none,
  % and OPTS_B as OPTS_A) and describes the first difference: in the error message, in the printed
  % notices and warnings, or in the values, compared through cells and
  % structures by class, size, complexity, bit pattern of every double (so
  % -0 differs from 0 and NA from NaN), logical and char contents, and field
  % names in order. Returns '' when the two agree; otherwise the description
  % ends with TEXT written as an Octave expression.
  if nargin < 3
    fa = 'varkel';
    fb = 'varkel_reference';
  end
  if nargin < 4
    opts_a = {};
  end
  if nargin < 5
    opts_b = opts_a;
  end
  [va, pa, ea] = decode(text, fa, opts_a{:});
  [vb, pb, eb] = decode(text, fb, opts_b{:});
  if ~strcmp(ea, eb)
    msg = sprintf('error: %s\n   vs: %s', literal(ea), literal(eb));
  elseif ~strcmp(pa, pb)
    msg = sprintf('printed: %s\n     vs: %s', literal(pa), literal(pb));
  else
    msg = value_difference(va, vb, 'v');
  end
  if ~isempty(msg)
    msg = sprintf('%s\n  text: %s', msg, literal(text));
  end
end

function msg = value_difference(a, b, where)
  msg = '';
  if ~strcmp(class(a), class(b))
    msg = sprintf('%s: class %s vs %s', where, class(a), class(b));
  elseif ndims(a) ~= ndims(b) || any(size(a) ~= size(b))
    msg = sprintf('%s: size %s vs %s', where, mat2str(size(a)), mat2str(size(b)));
  elseif isnumeric(a) && iscomplex(a) ~= iscomplex(b)
    msg = sprintf('%s: complex %d vs %d', where, iscomplex(a), iscomplex(b));
  elseif isa(a, 'double')
    ba = bits(a);
    bb = bits(b);
    k = find(any(ba ~= bb, 2), 1);
    if ~isempty(k)
      n = numel(a);
      part = {'', ' imaginary part'}{1 + (k > n)};
      k = mod(k - 1, n) + 1;
      msg = sprintf('%s(%d)%s: %.17g vs %.17g (bits %08X%08X vs %08X%08X)', where, k, part, ...
                    [real(a(k)) imag(a(k))](1 + (k > n)), [real(b(k)) imag(b(k))](1 + (k > n)), ...
                    ba(k, 2), ba(k, 1), bb(k, 2), bb(k, 1));
    end
  elseif islogical(a) || ischar(a)
    k = find(a(:) ~= b(:), 1);
    if ~isempty(k)
      msg = sprintf('%s(%d): %d vs %d', where, k, a(k), b(k));
    end
  elseif iscell(a)
    for k = 1:numel(a)
      msg = value_difference(a{k}, b{k}, sprintf('%s{%d}', where, k));
      if ~isempty(msg)
        return;
      end
    end
  elseif isstruct(a)
    na = fieldnames(a);
    nb = fieldnames(b);
    if numel(na) ~= numel(nb) || ~all(strcmp(na, nb))
      msg = sprintf('%s: fields %s vs %s', where, literal(strjoin(na', ',')), literal(strjoin(nb', ',')));
      return;
    end
    % By cells: indexing a structure of many fields by name copies its
    % fields each time.
    ca = struct2cell(a(:));
    cb = struct2cell(b(:));
    for k = 1:numel(a)
      for f = 1:numel(na)
        msg = value_difference(ca{f, k}, cb{f, k}, sprintf('%s(%d).%s', where, k, na{f}));
        if ~isempty(msg)
          return;
        end
      end
    end
  elseif ~isequaln(a, b)
    msg = sprintf('%s: %s values differ', where, class(a));
  end
end

% One row per element: the low and high 32-bit words of the real part, then,
% below all real parts, those of the imaginary parts.
function w = bits(x)
  w = reshape(typecast([real(x(:)); imag(x(:))], 'uint32'), 2, [])';
end

% S as an Octave expression that gives it back byte for byte.
function s = literal(s)
  plain = s >= 32 & s <= 126;
  if all(plain)
    s = ['''' strrep(s, '''', '''''') ''''];
    return;
  end
  parts = {};
  k = 1;
  while k <= numel(s)
    e = k;
    while e < numel(s) && plain(e + 1) == plain(k)
      e += 1;
    end
    if plain(k)
      parts{end + 1} = ['''' strrep(s(k:e), '''', '''''') ''''];
    else
      parts{end + 1} = sprintf('char([%s])', num2str(double(s(k:e))));
    end
    k = e + 1;
  end
  s = ['[' strjoin(parts, ' ') ']'];
end
