## Objects become 1x1 structures; keys become field names.

## Every way a key turns into a field name (escapes are decoded first).
%!test
%! cases = {
%!   'name', 'name';  'first name', 'firstName';  'first  name', 'firstName'
%!   'first Name', 'firstName';  'x y z', 'xYZ';  ' leading', 'leading'
%!   'trailing ', 'trailing';  'a 1', 'a1';  'max-value', 'max_value'
%!   'max -value', 'max_value';  'max- value', 'max_Value';  'x.y', 'x_y'
%!   'a_b', 'a_b';  '_id', 'x_id';  '1st', 'x1st';  ' 2nd', 'x2nd'
%!   '1 a', 'x1A';  '- b', 'x_B';  '', 'x';  '   ', 'x';  '$ref', 'x_ref'
%!   ['na' char([195 175]) 've'], 'na__ve';  char([195 169]), 'x__'
%!   'a\tb', 'aB';  '\tx', 'x';  'a\nb', 'a_b';  'a\/b', 'a_b'
%!   'caf\u00e9', 'cafX';  '\u0031', 'X';  'end', 'end'
%!   repmat('k', 1, 100), repmat('k', 1, 100)
%! };
%! for k = 1:rows(cases)
%!   v = varkel(['{"' cases{k, 1} '": 1}']);
%!   assert(isequal(fieldnames(v), cases(k, 2)), '%s', cases{k, 1});
%! end
%! ## unquoted keys are named alike, the prefix taking the byte before them
%! assert(varkel('{a:1, 2b:2}'), struct('a', 1, 'x2b', 2));

%!test
%! v = varkel('{}');
%! assert(isstruct(v) && isequal(size(v), [1 1]) && isempty(fieldnames(v)));
%! ## members after values of several tokens
%! v = varkel('{"a":{"b":{}},"d":[1,2],"e":{"f":[{"g":1}],"h":"i"},"j":null}');
%! assert(fieldnames(v), {'a'; 'd'; 'e'; 'j'});
%! assert(fieldnames(v.a.b), cell(0, 1));
%! assert(v.d, [1; 2]);
%! assert(v.e.f.g, 1);
%! assert(v.e.h, 'i');
%! assert(v.j, []);

## Repeated field names: one warning per repeated member, issued before its
## value is converted; the field moves to the end and the later value wins.
## Past eight members, also where the warning has a later notice or warning
## of a key or value to come before.
%!test
%! dup = sprintf('warning: Duplicate key.\n');
%! m8 = '"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9';
%! f8 = {'b'; 'c'; 'd'; 'e'; 'f'; 'g'; 'h'; 'i'};
%! v8 = {2; 3; 4; 5; 6; 7; 8; 9};
%! esc = 'Unexpected backslash escape.';
%! cases = {
%!   ['{"a":1,' m8 ',"a":0}'],          [f8; 'a'],        [v8; 0],        dup
%!   ['{"a":1,' m8 ',"a":0,"j":1\x}'],  [f8; 'a'; 'j'],   [v8; 0; NaN],   [dup esc]
%!   ['{"a":1,' m8 ',"a":0,j\x:1}'],    [f8; 'a'; 'j_x'], [v8; 0; 1],     [dup esc]
%!   ['{"a":1,' m8 ',"a":0,"j":{"k":1,"k":2}}'], [f8; 'a'; 'j'], [v8; 0; struct('k', 2)], [dup dup]
%!   ['{"a":1,' m8 ',"j":[1,"x"],"a":0}'], [f8; 'j'; 'a'], [v8; {{1; 'x'}}; 0], dup
%!   '{"a":1,"b":2,"a":3}',    {'b'; 'a'}, {2; 3}, dup
%!   '{"a":1,"a":2,"a":3}',    {'a'},      {3},    [dup dup]
%!   '{"a b":1,"aB":2}',       {'aB'},     {2},    dup
%!   '{"":1,"x":2}',           {'x'},      {2},    dup
%!   '{"a":{"a":1}}',          {'a'},      {struct('a', 1)}, ''
%!   '{"a":{"b":1,"b":2},"a":[3]}', {'a'}, {3},    [dup dup]
%!   '{"a":1,"a":1\x}',        {'a'},      {NaN},  [dup 'Unexpected backslash escape.']
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = decode(cases{k, 1});
%!   assert(isempty(err) && strcmp(printed, cases{k, 4}) && isequal(fieldnames(v), cases{k, 2})
%!          && isequaln(struct2cell(v), cases{k, 3}), '%s', cases{k, 1});
%! end

## Objects without the member shape end with an error, and nothing is
## printed or warned before it.
%!test
%! texts = {'{"a"}', '{"a":}', '{"a":1,"b"}', '{1}', '{"a" 1}', '{"a":1 "b":2}', ...
%!          '{[1]:2}', '{{}:2}', '{"a":1,"a"}', '[{"a"}]', '{"x":{"a" 1}}', '{"a",1}'};
%! for k = 1:numel(texts)
%!   [~, printed, err] = decode(texts{k});
%!   assert(strcmp(err, 'Invalid or incomplete JSON.') && isempty(printed), '%s', texts{k});
%! end
