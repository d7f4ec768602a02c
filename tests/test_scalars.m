## Unquoted values by their first byte, numbers through str2double, strings
## and their escapes, and the notice for an unrecognised escape. The words
## that are no JSON number are the running interpreter's str2double's to
## read, but for the infinity words that str2double reads as NaN in some
## releases.

%!test
%! s2d = @str2double;
%! cases = {
%!   'null', [];  'nul', [];  'n', [];  'nothing', []
%!   'true', true;  't', true;  'tomato', true
%!   'false', false;  'f', false;  'fish', false
%!   'True', s2d('True');  'NULL', s2d('NULL');  'NaN', NaN;  'Inf', Inf;  '-Inf', -Inf;  'abc', s2d('abc')
%!   '42', 42;  '-1.5e3', -1500;  '0.1', 0.1;  '1e-400', 0;  '4.9e-324', 4.9e-324
%!   '2e308', Inf;  '-1e400', -Inf;  'Infinity', Inf;  '-Infinity', -Inf;  '+Infinity', Inf
%!   repmat('9', 1, 400), Inf;  ['-' repmat('9', 1, 400)], -Inf;  ['0.' repmat('0', 1, 400) '1'], 0
%!   'infinity', Inf;  '-INFINITY', -Inf;  'INF', Inf;  '+inf', Inf;  '-NaN', s2d('-NaN');  'NA', s2d('NA')
%!   '1i', s2d('1i');  '\n', s2d('\n')
%!   '"plain"', 'plain';  '""', ''
%!   '"a\nb"', ['a' char(10) 'b']
%!   '"\"\\\/"', '"\/'
%!   '"\b\f\n\r\t"', char([8 12 10 13 9])
%!   '"\u00e9"', 'X';  '"caf\u00e9"', 'cafX';  '"\ud83d\ude00"', 'XX';  '"\u0000"', 'X'
%!   '"a\tb\u00e9d"', ['a' char(9) 'bXd']
%!   ['"' char([195 169 255 1]) '"'], char([195 169 255 1])
%! };
%! for k = 1:rows(cases)
%!   v = varkel(cases{k, 1});
%!   assert(strcmp(class(v), class(cases{k, 2})) && isequaln(v, cases{k, 2}), '%s', cases{k, 1});
%! end
%! assert(size(varkel('null')), [0 0]);
%! ## NaN keeps its sign, and NA its own bit pattern, as str2double gives them
%! assert(typecast([varkel('-NaN'), varkel('NA'), varkel('NaN')], 'uint64'), ...
%!        typecast([-NaN, NA, NaN], 'uint64'));
%! assert(size(varkel('""')), [0 0]);
%! assert(1 / varkel('-0'), -Inf);
%! assert(1 / varkel('-1e-400'), -Inf);

## Escapes at every place of long strings: the bytes between them move down
## as each escape shortens the text.
%!test
%! rand('seed', 3);
%! escapes = {'\n', '\"', '\\', '\/', '\t', '\u00e9'};
%! meant = {char(10), '"', '\', '/', char(9), 'X'};
%! for k = 1:300
%!   n = ceil(rand() * 8);
%!   which = ceil(rand(1, n) * numel(escapes));
%!   plain = arrayfun(@(i) char('a' + mod(i + (0:floor(rand() * 40) - 1), 26)), 1:n, 'UniformOutput', false);
%!   text = strjoin(cellfun(@(p, e) [p e], plain, escapes(which), 'UniformOutput', false), '');
%!   want = strjoin(cellfun(@(p, e) [p e], plain, meant(which), 'UniformOutput', false), '');
%!   assert(varkel(['"' text '"']), want);
%!   assert(varkel(['["' text 'z", 1]']), {[want 'z']; 1});
%! end

## The notice comes once per unrecognised escape, with no line end; unquoted
## text that begins with n, t or f is never decoded, so it prints nothing.
## Unquoted keys show what decoding left behind.
%!test
%! cases = {
%!   '1\x',        NaN,                         'Unexpected backslash escape.'
%!   '1\x\y',      NaN,                         'Unexpected backslash escape.Unexpected backslash escape.'
%!   '[1\,2]',     [NaN; 2],                    'Unexpected backslash escape.'
%!   'n\x',        [],                          ''
%!   't\x',        true,                        ''
%!   '{a\u2:1}',   struct('aX', 1),             ''
%!   '{1\x:1}',    struct('x1_x', 1),           'Unexpected backslash escape.'
%!   '{ab\n\x:1}', struct('ab_nx', 1),          'Unexpected backslash escape.'
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = decode(cases{k, 1});
%!   assert(isempty(err) && isequaln(v, cases{k, 2}) && strcmp(printed, cases{k, 3}), '%s', cases{k, 1});
%! end

## Numbers beyond the range of doubles are infinite, as rounding makes them,
## numbers below half the smallest double are zero, and "Infinity" in any
## case, which JSON writers give for an infinite value, is infinite: in the
## reference too, and without asking str2double, which reads some of them
## otherwise in some releases.
%!test
%! for fn = {'varkel', 'varkel_reference'}
%!   [v, ~, err] = with_failing('str2double', @() decode(['[2e308, -1e400, Infinity, -Infinity, 1.5e999999, ' ...
%!                                                         'infinity, -INFINITY, 1e-400, -2e-324, 0.1e-330]'], fn{1}));
%!   assert(isempty(err) && isequal(v, [Inf; -Inf; Inf; -Inf; Inf; Inf; -Inf; 0; 0; 0]), fn{1});
%!   assert(1 ./ v(9), -Inf);
%! end

## A failing str2double ends the call with its own message. varkel asks it
## only for words whose value it does not know, such as complex numbers.
%!test
%! for c = {{'varkel_reference', '[1, 2]'}, {'varkel', '[1, 1i]'}}
%!   [~, ~, err] = with_failing('str2double', @() decode(c{1}{2}, c{1}{1}));
%!   assert(err, 'Conversion from string to double failed.');
%! end
%! assert(varkel('[1, 1i]'), [1; 1i]);
