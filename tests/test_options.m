## The options after the text: the list itself, "Unicode", "Strict" and
## "Lines", each against the reference and, where one exists, an independent
## decoder.

%!function check(texts, opts_a, opts_b, fa, fb)
%!  ## Every text decodes alike with fa and opts_a as with fb and opts_b.
%!  if nargin < 3
%!    opts_b = opts_a;
%!  end
%!  if nargin < 4
%!    fa = 'varkel';
%!    fb = 'varkel_reference';
%!  end
%!  msgs = {};
%!  for k = 1:numel(texts)
%!    msg = decode_difference(texts{k}, fa, fb, opts_a, opts_b);
%!    if ~isempty(msg)
%!      msgs{end + 1} = msg;
%!    end
%!  end
%!  if ~isempty(msgs)
%!    error('%d of %d texts decode differently:\n%s', numel(msgs), numel(texts), strjoin(msgs(1:min(end, 5)), "\n"));
%!  end
%!endfunction

%!function same_text(a, b, varargin)
%!  ## a and b are the same text, or the message says where and how not.
%!  if ~strcmp(a, b)
%!    error('%s:\n  got: %s\n  not: %s', sprintf(varargin{:}), a, b);
%!  end
%!endfunction

%!function texts = strings_in(v)
%!  ## Every char array inside v, in no particular order.
%!  if ischar(v)
%!    texts = {v};
%!  elseif iscell(v)
%!    texts = cellfun(@strings_in, v(:)', 'UniformOutput', false);
%!    texts = [{}, texts{:}];
%!  elseif isstruct(v)
%!    texts = strings_in(struct2cell(v(:)));
%!  else
%!    texts = {};
%!  end
%!endfunction

## A bad list of options names its fault; the text is checked first, the
## options before it is read; names take any case, and a name given twice
## takes its last value.
%!test
%! pairs = 'options come as pairs such as "Strict", true.';
%! cases = {
%!   {5, 'Strict', true},                  'Input must be a string.'
%!   {'1', 1},                             ['Option name expected in argument 2: ' pairs]
%!   {'1', 'Strict', true, {}},            ['Option name expected in argument 4: ' pairs]
%!   {'1', ['ab'; 'cd'], true},            ['Option name expected in argument 2: ' pairs]
%!   {'1', 'Foo', true},                   'Unknown option "Foo"; the options are "Unicode", "Strict", "Lines" and "Threads".'
%!   {'1', 'Stric', true},                 'Unknown option "Stric"; the options are "Unicode", "Strict", "Lines" and "Threads".'
%!   {'1', 'Strict'},                      'Option "Strict" has no value: options come as pairs such as "Strict", true.'
%!   {'', 'lines'},                        'Option "Lines" has no value: options come as pairs such as "Lines", true.'
%!   {'1', 'Unicode', 'yes'},              'Option "Unicode" must be true or false.'
%!   {'1', 'Unicode', 2},                  'Option "Unicode" must be true or false.'
%!   {'1', 'Unicode', [true true]},        'Option "Unicode" must be true or false.'
%!   {'1', 'Unicode', 1i},                 'Option "Unicode" must be true or false.'
%!   {'1', 'Unicode', []},                 'Option "Unicode" must be true or false.'
%!   {'1', 'threads'},                     'Option "Threads" has no value: options come as pairs such as "Threads", 4.'
%!   {'1', 'Threads', 0},                  'Option "Threads" must be a whole number from 1 to 64.'
%!   {'1', 'Threads', 65},                 'Option "Threads" must be a whole number from 1 to 64.'
%!   {'1', 'Threads', 2.5},                'Option "Threads" must be a whole number from 1 to 64.'
%!   {'1', 'Threads', '4'},                'Option "Threads" must be a whole number from 1 to 64.'
%!   {'1', 'Threads', [2 4]},              'Option "Threads" must be a whole number from 1 to 64.'
%!   {'1', 'Threads', NaN},                'Option "Threads" must be a whole number from 1 to 64.'
%!   {'', 'Strict', true},                 'Empty JSON.'
%! };
%! for k = 1:rows(cases)
%!   [~, ~, err] = decode(cases{k, 1}{1}, '', cases{k, 1}{2:end});
%!   same_text(err, cases{k, 2}, 'case %d', k);
%! end
%! assert(varkel('[1, 2,]', 'STRICT', true, 'strict', false), [1; 2]);
%! assert(varkel('"\u00e9"', 'unicode', 1, 'Lines', 0, 'Strict', int8(1)), char([195 169]));

## Options that are false are no options: random texts decode as without.
%!test
%! texts = arrayfun(@random_json, 1:600, 'UniformOutput', false);
%! check(texts, {}, {'Unicode', false, 'Strict', false, 'Lines', false}, 'varkel', 'varkel');

## "Unicode": \u escapes become UTF-8 in strings and keys, a surrogate pair
## one character of four bytes, a surrogate alone U+FFFD, \u0000 a NUL;
## keys are then named by the rules, a byte of a character at a time.
%!test
%! cases = {
%!   '"a\u0041\u00e9\u20ac"',        ['aA' char([195 169 226 130 172])]
%!   '"\uD83D\uDE00 \ud834\udd1e"',  char([240 159 152 128 32 240 157 132 158])
%!   '"\ud83d x"',                   char([239 191 189 32 120])
%!   '"\ude00\ud83d"',               char([239 191 189 239 191 189])
%!   '"\ud83d\u0041"',               char([239 191 189 65])
%!   '"\ud83d\\ude00"',              char([239 191 189 92 117 100 101 48 48])
%!   '"a\u0000b\u0000"',             char([97 0 98 0])
%!   '"\u007f\u0080\u07ff\u0800\uffff"', char([127 194 128 223 191 224 160 128 239 191 191])
%!   '"caf\u00e9\n\t\"x\""',         ['caf' char([195 169 10 9]) '"x"']
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = decode(cases{k, 1}, '', 'Unicode', true);
%!   assert(isequal(v, cases{k, 2}) && isempty(printed) && isempty(err), 'case %d', k);
%! end
%! [v, printed] = decode('{"\u00e9": 1, "\u00fc": 2, "a\u0020b": 3, "\u0031": 4, "a\u0000b": 5, "\u0041": 6}', '', 'Unicode', true);
%! assert(fieldnames(v), {'x__'; 'aB'; 'x1'; 'a_b'; 'A'});
%! assert(v.x__, 2);
%! assert(printed, sprintf('warning: Duplicate key.\n'));
%! ## unquoted words and keys, which the lenient tokenizer lets hold
%! ## anything after \u: four hexadecimal digits are a character, else X
%! assert(varkel('[1\u0030, 1\u00zz]', 'Unicode', true), [10; NaN]);
%! assert(fieldnames(varkel('{a\u0062: 1, c\u00zz: 2}', 'Unicode', true)), {'ab'; 'cX'});

## ... against the reference on random texts, and against jsondecode on
## every string of real documents full of escapes, where it gives one.
%!test
%! esc = {'\u00e9', '\ud83d\ude00', '\ud83d', '\ude00x', '\u0000', '\u0041', '\u20AC', '\u0020'};
%! texts = arrayfun(@(k) sprintf('{"k%s": "%sv", "v": %s}', esc{mod(k, 8) + 1}, esc{mod(k * 3, 8) + 1}, random_json(k)), ...
%!                  1:1500, 'UniformOutput', false);
%! check(texts, {'Unicode', true});
%! root = fileparts(fileparts(which('run_tests')));
%! for f = {fullfile(root, 'data', 'bench', 'twitter.json'), fullfile(root, 'data', 'bench', 'citm_catalog.json')}
%!   text = fileread(f{1});
%!   a = sort(strings_in(varkel(text, 'Unicode', true)));
%!   b = sort(strings_in(jsondecode(text)));
%!   assert(isequal(a, b), f{1});
%! end

## "Strict": JSON alone. A fault is said with its line, its column and its
## byte (counting from 1, the end of the text the byte after its last),
## and what was expected there.
%!test
%! lf = char(10);
%! cases = {
%!   '{"a": 1,, "b": 2}',    1,  9, 'expected a key in double quotes, found ",".'
%!   '[1, 2,]',              1,  6, 'trailing comma before "]".'
%!   '{"a": 1, }',           1,  8, 'trailing comma before "}".'
%!   '[,1]',                 1,  2, 'expected a value, found ",".'
%!   '[1 2]',                1,  4, 'expected "," or "]" after an array element, found "2".'
%!   '{''a'': 1}',           1,  2, 'single quotes do not make a string: JSON takes double quotes.'
%!   '[''a'']',              1,  2, 'single quotes do not make a string: JSON takes double quotes.'
%!   '{"ok": yes}',          1,  8, 'expected a value, found the unquoted word "yes".'
%!   '{a: 1}',               1,  2, 'expected a key in double quotes or "}", found the unquoted word "a".'
%!   '{1: 1}',               1,  2, 'expected a key in double quotes or "}", found "1".'
%!   '[1, 2] xyz',           1,  8, 'expected the end of the text after the value, found the unquoted word "xyz".'
%!   '{} {}',                1,  4, 'expected the end of the text after the value, found "{".'
%!   'data.json',            1,  1, 'expected a value, found the unquoted word "data.json".'
%!   '[True, tru]',          1,  2, 'expected a value, found the unquoted word "True".'
%!   '[NaN]',                1,  2, 'JSON has no NaN or Infinity ("NaN").'
%!   '[-Infinity]',          1,  2, 'JSON has no NaN or Infinity ("-Infinity").'
%!   '[inf]',                1,  2, 'JSON has no NaN or Infinity ("inf").'
%!   '[01]',                 1,  3, 'invalid number: a leading zero must stand alone.'
%!   '[-01]',                1,  4, 'invalid number: a leading zero must stand alone.'
%!   '[1.]',                 1,  4, 'invalid number: expected a digit after the decimal point.'
%!   '[1.e5]',               1,  4, 'invalid number: expected a digit after the decimal point.'
%!   '[1e]',                 1,  4, 'invalid number: expected a digit in the exponent.'
%!   '[1e+]',                1,  5, 'invalid number: expected a digit in the exponent.'
%!   '[-]',                  1,  3, 'invalid number: expected a digit after "-".'
%!   '[- 1]',                1,  3, 'invalid number: expected a digit after "-".'
%!   '[+1]',                 1,  2, 'invalid number: a number starts with "-" or a digit.'
%!   '[.5]',                 1,  2, 'invalid number: a number starts with "-" or a digit.'
%!   '[1x]',                 1,  3, 'expected "," or "]" after an array element, found the unquoted word "x".'
%!   '[0x1F]',               1,  3, 'expected "," or "]" after an array element, found the unquoted word "x1F".'
%!   '["a\x"]',              1,  4, 'invalid escape "\x" in a string.'
%!   '["\u12G4"]',           1,  3, 'invalid escape "\u12": "\u" takes four hexadecimal digits.'
%!   ['["a' char(9) 'b"]'],  1,  4, 'control character 0x09 in a string: it must be escaped.'
%!   ['["a' lf 'b"]'],       1,  4, 'control character 0x0A in a string: it must be escaped.'
%!   ['["a' char(0) '"]'],   1,  4, 'control character 0x00 in a string: it must be escaped.'
%!   ['[1' char(0) ']'],     1,  3, 'expected "," or "]" after an array element, found a NUL character.'
%!   ['[1]' char(0)],        1,  4, 'expected the end of the text after the value, found a NUL character.'
%!   char(0),                1,  1, 'expected a value, found a NUL character.'
%!   ['[1,' char(12) '2]'],  1,  4, 'expected a value, found the control character 0x0C.'
%!   ['[' char([195 169]) ']'], 1, 2, 'expected a value, found the non-ASCII byte 0xC3.'
%!   [char([239 187 191]) '{}'], 1, 1, 'expected a value, found a byte order mark.'
%!   '"abc',                 1,  1, 'unterminated string: it has no closing quote.'
%!   '["abc", "de',          1,  9, 'unterminated string: it has no closing quote.'
%!   '[1, 2',                1,  6, 'expected "," or "]" after an array element, found the end of the text.'
%!   '{"a": 1',              1,  8, 'expected "," or "}" after an object member, found the end of the text.'
%!   '{"a"',                 1,  5, 'expected ":" after an object key, found the end of the text.'
%!   '{"a" 1}',              1,  6, 'expected ":" after an object key, found "1".'
%!   '{"a": }',              1,  7, 'expected a value, found "}".'
%!   '{"a": 1]',             1,  8, 'expected "," or "}" after an object member, found "]".'
%!   '["a": 1]',             1,  5, 'expected "," or "]" after an array element, found ":".'
%!   ']',                    1,  1, 'expected a value, found "]".'
%!   ' ',                    1,  2, 'expected a value, found the end of the text.'
%!   [lf lf '  '],           3,  3, 'expected a value, found the end of the text.'
%!   '[1, /* no */ 2]',      1,  5, 'expected a value, found "/".'
%!   ['{' lf '  "a": 1,' lf '  "b": 2' lf '  "c": 3' lf '}'], 4, 3, 'expected "," or "}" after an object member, found a string.'
%!   ['[' lf '1,' lf lf '2,' lf ']' lf], 4, 2, 'trailing comma before "]".'
%! };
%! for k = 1:rows(cases)
%!   for fn = {'varkel', 'varkel_reference'}
%!     [~, ~, err] = decode(cases{k, 1}, fn{1}, 'Strict', true);
%!     ## the byte that starts the line, and then the column's
%!     byte = find(cumsum([1, cases{k, 1} == lf]) == cases{k, 2}, 1) + cases{k, 3} - 1;
%!     expected = sprintf('Invalid JSON at line %d, column %d (byte %d): %s', cases{k, 2:3}, byte, cases{k, 4});
%!     same_text(err, expected, '%s, case %d', fn{1}, k);
%!   end
%! end

## Valid JSON, however its values look, decodes in strict mode as without
## it: every kind of value and number, blanks of all four kinds, escapes,
## duplicate keys (valid, with their warning), top-level scalars, and
## nesting up to the bound, which one level more passes.
%!test
%! texts = {'0', '-0', '1.5e-3', '-12.25E+02', '"x"', 'true', 'null', '[]', '{}', ' [ ] ', ...
%!          sprintf(' \t\r\n[1,\t2 ,\r\n3]\n'), '[1e400, -1e-400, 123456789012345678901234567890]', ...
%!          '["\u0000\"\\\/\b\f\n\r\t\ud800", "é"]', '{"a": 1, "a": 2}', '{"": [{"": {}}]}', ...
%!          '[[1, 2], [3, 4]]', '[[[true, false], [null, true]]]', '[{"a": 1}, {"a": 2, "b": 3}]', ...
%!          '[1, true, null, "s", [], {}]', '{"k": [1, 2, 3], "m": [[1.5], [2.5]], "t": [true, false]}', ...
%!          '[0, -1, 2.0, 3e5, 4E-5, -0.0, 1e+2]', '[null, 1, null]', '[true, false, true]'};
%! for k = 1:numel(texts)
%!   [a, pa, ea] = decode(texts{k});
%!   [b, pb, eb] = decode(texts{k}, '', 'Strict', true);
%!   assert(isequaln(a, b) && strcmp(pa, pb) && isempty(ea) && isempty(eb), 'case %d', k);
%! end
%! check(texts, {'Strict', true});
%! d = 10000;
%! assert(varkel([repmat('[', 1, d) ']' repmat(']', 1, d - 1)], 'Strict', true), NaN);
%! text = [repmat('{"a":', 1, d) '[' repmat('1', 1, 1) ']' repmat('}', 1, d)];
%! [~, ~, err] = decode(text, '', 'Strict', true);
%! assert(err, sprintf('Invalid JSON at line 1, column %d (byte %d): nesting deeper than 10000 levels.', 5 * d + 1, 5 * d + 1));

## The JSON_checker set: RFC 8259 takes a scalar at the top and any depth,
## which the two files its author marked excluded show; the rest as marked.
%!test
%! root = fileparts(fileparts(which('run_tests')));
%! files = dir(fullfile(root, 'data', 'jsonchecker', '*.json'));
%! for k = 1:numel(files)
%!   text = fileread(fullfile(files(k).folder, files(k).name));
%!   valid = strncmp(files(k).name, 'pass', 4) || ~isempty(strfind(files(k).name, 'EXCLUDE'));
%!   for fn = {'varkel', 'varkel_reference'}
%!     [~, ~, err] = decode(text, fn{1}, 'Strict', true);
%!     assert(isempty(err) == valid, '%s with %s: %s', files(k).name, fn{1}, err);
%!     assert(valid || strncmp(err, 'Invalid JSON at line ', 21), '%s: %s', files(k).name, err);
%!   end
%! end

## Strict decoding takes what Python's own json module takes when it is
## kept from NaN and Infinity, on random and on broken texts; and the
## reference gives the same values and errors.
%!test
%! texts = arrayfun(@random_json, 1:1500, 'UniformOutput', false);
%! pieces = {',', ':', '[', ']', '{', '}', '"', '0', '-', '.', 'e', ' ', 'x', '\\', char(10), char(9)};
%! rand('twister', 7);
%! for k = 1:800
%!   t = texts{k};
%!   p = randi(numel(t) + 1);
%!   switch mod(k, 3)
%!     case 0
%!       t = [t(1:p - 1) pieces{randi(numel(pieces))} t(p:end)];
%!     case 1
%!       t(min(p, end)) = [];
%!     otherwise
%!       t = [t(1:p - 1) pieces{randi(numel(pieces))} t(min(p + 1, end + 1):end)];
%!   end
%!   texts{end + 1} = t;
%! end
%! valid = json_valid(texts);
%! for k = 1:numel(texts)
%!   if isnan(valid(k))
%!     continue;
%!   end
%!   [~, ~, err] = decode(texts{k}, '', 'Strict', true);
%!   assert(isempty(err) == valid(k), 'Python says %d, varkel "%s" for %s', valid(k), err, texts{k});
%!   assert(isempty(err) || strncmp(err, 'Invalid JSON at line ', 21) || strcmp(err, 'Empty JSON.'), '%s', err);
%! end
%! check(texts, {'Strict', true});

## "Lines": every value of the text, as the elements of one array: a log of
## like records is a structure array, other values as arrays join them;
## blank lines are skipped, and a line may end in a carriage return.
%!test
%! lf = char(10);
%! records = {'{"t": 1, "ok": true, "path": "/a"}', '{"t": 2, "ok": false, "path": "/b"}', '{"path": "/c", "t": 3, "ok": true}'};
%! s = varkel([strjoin(records, lf) lf], 'Lines', true);
%! assert(size(s), [3 1]);
%! assert([s.t], [1 2 3]);
%! assert({s.path}, {'/a', '/b', '/c'});
%! cases = {
%!   [lf lf '1' lf lf '2' char([13 10]) '3' lf],   [1; 2; 3]
%!   ['[1, 2]' lf '[3, 4]'],                        [1 2; 3 4]
%!   ['{"a": 1}' lf '"s"' lf 'null'],               {struct('a', 1); 's'; []}
%!   ['true' lf 'false'],                           [true; false]
%!   '[[1, 2], [3, 4]]',                            [1 3; 2 4]
%!   ['"caf\u00e9"' lf '"x"'],                      {'cafX'; 'x'}
%! };
%! for k = 1:rows(cases)
%!   assert(isequal(varkel(cases{k, 1}, 'Lines', true), cases{k, 2}), 'case %d', k);
%!   assert(isequal(varkel(cases{k, 1}, 'Lines', true, 'Strict', true), cases{k, 2}), 'strict case %d', k);
%! end
%! assert(varkel(['"caf\u00e9"' lf '"x"'], 'Lines', true, 'Unicode', true), {char([99 97 102 195 169]); 'x'});

## Lenient lines are values as the tokenizer tells them apart: several on a
## line, one over several lines; strict lines hold one value each, and a
## fault is said where it is. A text of no value is as empty as ever.
%!test
%! lf = char(10);
%! assert(varkel(['1 2, 3' lf '4'], 'Lines', true), [1; 2; 3; 4]);
%! assert(varkel(['{"a":' lf '1}' lf '{"a": 2}'], 'Lines', true), struct('a', {1; 2}));
%! cases = {
%!   ['1 2' lf '3'],                 1, 3, 'expected the end of the line after the value, found "2".'
%!   ['1,' lf '2'],                  1, 2, 'expected the end of the line after the value, found ",".'
%!   ['{"a":' lf '1}'],              1, 6, 'line break inside a value: each line holds one whole value.'
%!   ['[1,' lf '2]'],                1, 4, 'line break inside a value: each line holds one whole value.'
%!   ['{"a": 1}' lf '{"a": 2,}'],    2, 8, 'trailing comma before "}".'
%!   ['1' lf lf '[1, 2' lf '3'],     3, 6, 'line break inside a value: each line holds one whole value.'
%!   ['1' lf ']'],                   2, 1, 'expected a value, found "]".'
%!   [lf ' ' lf],                    3, 1, 'expected a value, found the end of the text.'
%! };
%! for k = 1:rows(cases)
%!   [~, ~, err] = decode(cases{k, 1}, '', 'Lines', true, 'Strict', true);
%!   byte = find(cumsum([1, cases{k, 1} == lf]) == cases{k, 2}, 1) + cases{k, 3} - 1;
%!   same_text(err, sprintf('Invalid JSON at line %d, column %d (byte %d): %s', cases{k, 2:3}, byte, cases{k, 4}), 'case %d', k);
%! end
%! for text = {['{"a": 1}' lf '{"a"}'], ['1' lf ']'], ['[1' lf '2']}
%!   [~, ~, err] = decode(text{1}, '', 'Lines', true);
%!   assert(err, 'Invalid or incomplete JSON.');
%! end
%! [~, ~, err] = decode([lf ' ' lf], '', 'Lines', true);
%! assert(err, 'Empty JSON.');

## Lines of random values decode as the array of them, with the reference
## alike, leniently and strictly.
%!test
%! lf = char(10);
%! values = arrayfun(@random_json, 1:2000, 'UniformOutput', false);
%! ## the strictly valid ones, of one line each
%! ok = cellfun(@(t) isempty(nthargout(3, @decode, t, '', 'Strict', true)) && ~any(t == lf), values);
%! values = values(ok);
%! rand('twister', 3);
%! logs = {};
%! at = 1;
%! while at <= numel(values)
%!   n = min(randi(6), numel(values) - at + 1);
%!   part = values(at:at + n - 1);
%!   at += n;
%!   logs{end + 1} = strjoin(part, lf);
%!   [a, pa] = decode(logs{end}, '', 'Lines', true);
%!   [b, pb] = decode(['[' strjoin(part, ',') ']']);
%!   assert(isequaln(a, b) && strcmp(pa, pb), 'lines %s', logs{end});
%! end
%! check(logs, {'Lines', true});
%! check(logs, {'Lines', true, 'Strict', true});
