function text = random_json(seed)
  % Returns a small random JSON text, the same one for the same SEED (a whole
  % number from 0 to 2^32 - 1). The texts mix nested objects and arrays; arrays
  % shaped as vectors, matrices and 3-D and 4-D arrays of numbers, booleans,
  % nulls or like objects (their keys in other orders now and then, or one
  % of them again), some with one sub-array of another length or one unlike
  % element; long arrays of numbers of every form, broken off now and
  % then; empty arrays and objects; keys that need renaming or that
  % give the same field name; unquoted keys and values; string escapes and
  % bytes >= 0x80; unrecognised backslash escapes in unquoted text; the number
  % forms of json_numbers and random doubles of every exponent; and about one
  % text in six made invalid. The interpreter's generator is left as it was.
  state = rand('twister');
  rand('twister', seed);
  unwind_protect
    text = document();
  unwind_protect_cleanup
    rand('twister', state);
  end_unwind_protect
end

function text = document()
  u = rand();
  if u < 0.70
    text = value(0);
  elseif u < 0.76
    text = leaf();
  elseif u < 0.78
    text = deep();
  else
    text = broken();
  end
  if rand() < 0.05
    text = [text pick({' 1', ' [2', ', {}', ' ]', sprintf('\n"x"')})];
  end
  text = [blank() text blank()];
end

% Containers get rarer with depth, so that texts stay small.
function text = value(depth)
  p = [0.95 0.6 0.35 0.15 0];
  if rand() >= p(min(depth + 1, end))
    text = leaf();
    return;
  end
  u = rand();
  if u < 0.02
    text = wide();
  elseif u < 0.10
    text = runs();
  elseif u < 0.40
    text = shaped(depth);
  elseif u < 0.65
    text = object(depth);
  else
    n = pick([0 1 1 2 2 3 4 5]);
    items = cell(1, n);
    for k = 1:n
      items{k} = value(depth + 1);
    end
    text = list('[', items, ']');
  end
end

% Arrays of numbers of every form, or of booleans, which the tokenizing
% reads whole, with blanks, line ends and stray commas between them; as
% rows of a matrix and as members; now and then broken off by a word, a
% boolean, a string, a colon or the end of the text.
function text = runs()
  n = pick([1 2 3 roll(20) roll(20) roll(300)]);
  gaps = {',', ',', ', ', ' ', sprintf('\n'), sprintf(',\n  '), sprintf('\r\n,'), ',,', sprintf('\t')};
  item = @run_number;
  if rand() < 0.2
    item = @() pick({'true', 'false', 'true', 'false', 't', 'f', 'tomato', 'fish', 'true', 'false', ...
                     'true', 'false', 'true', 'false', 'true', 'false', 'true', 'null', '1'});
  end
  text = ['[' item()];
  for k = 2:n
    text = [text pick(gaps) item()];
  end
  text = [text pick({'', '', ' ', ','}) ']'];
  u = rand();
  if u < 0.15
    text = ['[' text ',' text ',' text ']'];
  elseif u < 0.20
    text = ['{"a":' text ',"b":' text '}'];
  elseif u < 0.25
    text = [text pick({':1', ' : [1]', ']:2', ',:'})];
  elseif u < 0.30
    text = text(1:roll(numel(text)));
  end
end

% Numbers as writers give them, integers, decimals and all 17 digits, with
% long mantissas, extremes, nulls and the words read as numbers; now and
% then any number form, or something else.
function text = run_number()
  u = rand();
  if u < 0.55
    x = (2 * rand() - 1) * 10 ^ (roll(40) - 20);
    text = sprintf(pick({'%.17g', '%.3f', '%.0f', '%.15g', '%.20e', '%g', '%.6f'}), x);
  elseif u < 0.70
    text = [pick({'', '-'}) digits(16 + roll(14)) pick({'', ['.' digits(roll(12))]}) ...
            pick({'', sprintf('e%d', roll(700) - 350), sprintf('E+%d', roll(30))})];
    text = regexprep(text, '^(-?)0+(\d)', '$1$2');
  elseif u < 0.90
    text = pick({'null', 'null', 'nul', 'NaN', '-NaN', 'Inf', '-Inf', 'Infinity', '-Infinity', ...
                 '-0', '0', '1e400', '-1e400', '1e-400', '4.9e-324', '2.2250738585072011e-308', ...
                 '1.7976931348623159e308', '9007199254740993', '18446744073709551616'});
  elseif u < 0.97
    text = number();
  else
    text = pick({'true', '"1"', 'abc', '[1]', '{}', '01', '1x', '+1', '.5'});
  end
end

function s = digits(n)
  s = char('0' + floor(rand(1, n) * 10));
end

% Nested arrays of the given dimensions whose leaves are all of one kind;
% now and then a sub-array gets another length, or an element another kind.
function text = shaped(depth)
  if rand() < 0.05
    % long vectors, and long lists of pairs
    dims = pick({roll(150), [roll(60) 2]});
  else
    levels = pick([1 1 2 2 3 3 4 4 5]);
    dims = zeros(1, levels);
    for k = 1:levels
      dims(k) = pick([0 1 1 2 2 3 4]);
    end
    while prod(dims) > 40
      dims(find(dims > 1, 1)) -= 1;
    end
  end
  kind = pick({'number', 'number', 'number', 'bool', 'object', 'object', 'string', 'any', 'empty'});
  keys = {};
  if strcmp(kind, 'object')
    % now and then more keys than are looked up one by one
    keys = unique(pick_keys(pick([roll(3) roll(3) roll(3) 8 + roll(5)])), 'stable');
  end
  text = nested(dims, kind, keys, depth);
end

function text = nested(dims, kind, keys, depth)
  if isempty(dims)
    text = shaped_leaf(kind, keys, depth);
    return;
  end
  items = cell(1, dims(1));
  for k = 1:dims(1)
    d = dims(2:end);
    if ~isempty(d) && rand() < 0.04
      d(1) = max(0, d(1) + pick([-1 1]));
    end
    if rand() < 0.02
      items{k} = value(depth + 2);
    else
      items{k} = nested(d, kind, keys, depth);
    end
  end
  text = list('[', items, ']');
end

function text = shaped_leaf(kind, keys, depth)
  switch kind
    case 'number'
      if rand() < 0.9
        text = number();
      else
        text = pick({'null', 'null', 'null', 'null', 'null', 'null', 'nul', '[]', '[[]]', ...
                     '1\x', 'true', '"1"', '{}'});
      end
    case 'bool'
      text = pick([repmat({'true', 'false'}, 1, 6), {'t', 'f', 'null'}]);
    case 'object'
      if rand() < 0.3
        keys = keys(randperm(numel(keys)));
      end
      if rand() < 0.05
        keys{roll(numel(keys))} = key();
      end
      if rand() < 0.05
        % a member again, or a twin of it, at any place
        at = roll(numel(keys) + 1);
        keys = [keys(1:at - 1), {twin(keys{roll(numel(keys))})}, keys(at:end)];
      end
      values = cell(1, numel(keys));
      for k = 1:numel(keys)
        values{k} = value(depth + 3);
      end
      text = members(keys, values);
    case 'string'
      text = string();
    case 'any'
      text = leaf();
    case 'empty'
      text = pick({'[]', '[]', '{}', '[[]]'});
  end
end

function text = object(depth)
  n = pick([0 1 1 2 2 3 4 5]);
  keys = cell(1, n);
  values = cell(1, n);
  for k = 1:n
    keys{k} = key();
    if k > 1 && rand() < 0.15
      keys{k} = twin(keys{roll(k - 1)});
    end
    values{k} = value(depth + 1);
  end
  text = members(keys, values);
end

% Many members, some of them repeated under the same or a twin name.
function text = wide()
  n = 19 + roll(60);
  keys = cell(1, n);
  values = cell(1, n);
  for k = 1:n
    u = rand();
    if u < 0.6
      keys{k} = sprintf('"k%d"', roll(200));
    elseif u < 0.9 || k == 1
      keys{k} = key();
    else
      keys{k} = twin(keys{roll(k - 1)});
    end
    values{k} = leaf();
  end
  text = members(keys, values);
end

function text = members(keys, values)
  items = cell(1, numel(keys));
  for k = 1:numel(keys)
    items{k} = [keys{k} blank() ':' blank() values{k}];
  end
  text = list('{', items, '}');
end

function text = list(open, items, close)
  items(2, :) = {[blank() ',' blank()]};
  text = [open blank() items{1:end - 1} blank() close];
end

% Raw key texts, quoted or not: the same name twice, names that differ but
% give one field name, names needing an "x" in front or bytes replaced.
function keys = pick_keys(n)
  pool = {'"a"', '"b"', '"c"', '"id"', '"name"', '"x y"', '"xY"', '"a b"', '"aB"', ...
          '"1st"', '"x1st"', '"_id"', '"x_id"', '""', '"x"', '"x.y"', '"x_y"', '"$ref"', ...
          '"first name"', '" lead"', '"trail "', '"a\tb"', '"a\nb"', '"a\/b"', '"a\"b"', ...
          '"a\\b"', '"caf\u00e9"', '"\u0031"', ['"' char([195 169]) '"'], ...
          ['"na' char([195 175]) 've"'], ['"' char([255 128]) 'z"'], '"end"', '"A"', ...
          'a', 'b', 'k2', '2b', '_u', 'x.y', 'nul', 'true', 'f', '1\x', 'ab\n\x', 'a\u2'};
  keys = pool(roll(numel(pool), n));
end

function k = key()
  k = pick_keys(1){1};
end

% A key that gives the same field name as K, or K itself.
function k = twin(k)
  twins = {'"x y"', '"xY"'; '"a b"', '"aB"'; '"1st"', '"x1st"'; '"_id"', '"x_id"';
           '""', '"x"'; '"x.y"', '"x_y"'; '"a\tb"', '"aB"'; '"a\nb"', '"a_b"'; 'x.y', '"x_y"'};
  [r, c] = find(strcmp(twins, k), 1);
  if ~isempty(r) && rand() < 0.8
    k = twins{r, 3 - c};
  end
end

function text = leaf()
  u = rand();
  if u < 0.45
    text = number();
  elseif u < 0.70
    text = string();
  elseif u < 0.88
    text = pick({'true', 'false', 'null', 'nothing', 'nul', 'n', 't', 'tomato', 'f', 'fish'});
  elseif u < 0.94
    text = pick({'1\x', '1\x\y', '\n', '-\t', '1\u2', '2\', '\u00', 'n\x', 't\x', 'f\q', ...
                 '1e5\/', '\"1'});
  else
    text = pick({'[]', '{}'});
  end
end

function text = number()
  u = rand();
  if u < 0.40
    text = pick(json_numbers());
  elseif u < 0.75
    % every finite double is as likely as any other: all exponents occur
    do
      x = typecast(uint32(floor(rand(1, 2) * 2^32)), 'double');
    until isfinite(x)
    text = sprintf(pick({'%.17g', '%.17g', '%.17g', '%.16g', '%.15g', '%g', '%.3E'}), x);
  elseif u < 0.82
    text = sprintf('%.17g', (2 * rand() - 1) * realmin());
  else
    text = sprintf('%d', pick([1 -1]) * roll(pick([9 1000 2^31 2^52])));
  end
end

function text = string()
  n = pick([0 1 2 3 4 6 8]);
  parts = cell(1, n);
  plain = ['a':'z' 'A':'Z' '0':'9' ' ,:[]{}/.''-_'];
  hex = '0123456789abcdefABCDEF';
  for k = 1:n
    u = rand();
    if u < 0.65
      parts{k} = plain(roll(numel(plain)));
    elseif u < 0.80
      parts{k} = pick({'\n', '\t', '\"', '\\', '\/', '\b', '\f', '\r'});
    elseif u < 0.87
      parts{k} = ['\u' hex(roll(numel(hex), 4))];
    elseif u < 0.97
      parts{k} = char(127 + roll(128));
    else
      parts{k} = char(roll(31));
    end
  end
  text = ['"' parts{:} '"'];
end

% Nesting of a few dozen levels, of arrays or objects.
function text = deep()
  d = 9 + roll(51);
  if rand() < 0.5
    text = [char('[' * ones(1, d)) leaf() char(']' * ones(1, d))];
  else
    text = [strrep(char('@' * ones(1, d)), '@', '{"a":') leaf() char('}' * ones(1, d))];
  end
end

% Texts that the tokenizer or the token shape check refuses, or that only
% nearly are JSON: a valid text cut short or with one byte added or removed,
% members without values, colons after elements.
function text = broken()
  text = value(0);
  n = numel(text);
  switch roll(5)
    case 1
      text = text(1:roll(max(1, n - 1)));
    case 2
      at = roll(n + 1) - 1;
      bad = pick({':', ',', ']', '}', '[', '{', '"', '{"a"}', '[1:2]', ':1', '"a":', ...
                  char(200), '\x', char(0), ' '});
      text = [text(1:at) bad text(at + 1:end)];
    case 3
      text(roll(n)) = [];
    case 4
      text = pick({'{"a"}', '[1:2]', '{"a":}', '{"a" 1}', '["a":1]', '{1}', '[{"a"}]', ...
                   '"\x"', '"\u12"', '"abc', ']', '[1,2', '{"a":1]', '1 [', ' ', '', ...
                   '{"a":1,"b"}', '[[1]:[2]]', '{[1]:2}', '{"a",1}', ['[1' char(0) ']']});
    case 5
      text = pick({['[' text ':' text ']'], ['{' text '}'], ['{"k":' text ':' text '}']});
  end
end

% N whole numbers from 1 to M (randi is much slower for single draws).
function k = roll(m, n)
  if nargin < 2
    n = 1;
  end
  k = floor(rand(1, n) * m) + 1;
end

function x = pick(c)
  if iscell(c)
    x = c{roll(numel(c))};
  else
    x = c(roll(numel(c)));
  end
end

function s = blank()
  if rand() < 0.8
    s = '';
  else
    s = pick({' ', ' ', '  ', sprintf('\t'), sprintf('\n'), sprintf('\r\n')});
  end
end
