## Unquoted values by their first byte, numbers through str2double, strings
## and their escapes, and the notice for an unrecognised escape.

%!test
%! cases = {
%!   'null', [];  'nul', [];  'n', [];  'nothing', []
%!   'true', true;  't', true;  'tomato', true
%!   'false', false;  'f', false;  'fish', false
%!   'True', NaN;  'NULL', NaN;  'NaN', NaN;  'Inf', Inf;  '-Inf', -Inf;  'abc', NaN
%!   '42', 42;  '-1.5e3', -1500;  '0.1', 0.1;  '1e-400', 0;  '2e308', NaN
%!   '1i', 1i;  '\n', NaN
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
%! assert(size(varkel('""')), [0 0]);
%! assert(1 / varkel('-0'), -Inf);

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

## A failing str2double ends the call with its own message. varkel asks it
## only for what is not a plain finite number.
%!test
%! for c = {{'varkel_reference', '[1, 2]'}, {'varkel', '[1, NaN]'}}
%!   [~, ~, err] = with_failing('str2double', @() decode(c{1}{2}, c{1}{1}));
%!   assert(err, 'Conversion from string to double failed.');
%! end
%! assert(varkel('[1, NaN]'), [1; NaN]);
