## varkel against varkel_reference, the same converter with every shortcut
## off: for each text the values (class, size, bit patterns of the doubles,
## field names in order), the printed notices and warnings, and the error
## messages must be identical. A failure lists the differing texts as Octave
## expressions, so that each can become a case of its own.

%!function check(texts, names)
%!  msgs = {};
%!  for k = 1:numel(texts)
%!    msg = decode_difference(texts{k});
%!    if ~isempty(msg) && nargin > 1
%!      msg = sprintf('%s: %s', names{k}, msg);
%!    end
%!    if ~isempty(msg)
%!      msgs{end + 1} = msg;
%!    end
%!  end
%!  if ~isempty(msgs)
%!    error('%d of %d texts decode differently:\n%s', numel(msgs), numel(texts),
%!          strjoin(msgs(1:min(end, 10)), "\n"));
%!  end
%!endfunction

## Every number form alone, as the whole array, at either end of a vector,
## beside a null, in a matrix row and column, in a 3-D array, as a member
## and in an array of like objects; with them, numbers beyond the doubles
## that have no exponent to tell: hundreds of digits, or of zeros.
%!test
%! contexts = {'%s', '[%s]', '[%s, 1]', '[2, %s]', '[null, %s]', '[%s, null, 3]', ...
%!             '[[%s, 1], [2, 3]]', '[[1], [%s]]', '[[[1, 2], [3, %s]], [[5, 6], [7, 8]]]', ...
%!             '{"a": %s}', '[{"a": %s}, {"a": 1}]', '[%s, true]', '[[%s, 2], [3]]'};
%! forms = [json_numbers(), {repmat('9', 1, 400), ['-' repmat('9', 1, 400)], ...
%!                           ['0.' repmat('0', 1, 400) '1'], ['-0.' repmat('0', 1, 400) '1']}];
%! texts = {};
%! for c = contexts
%!   texts = [texts, cellfun(@(f) sprintf(c{1}, f), forms, 'UniformOutput', false)];
%! end
%! check(texts);

## Arrays of numbers, or of booleans, which the tokenizing reads whole,
## against the token walk: blanks alone or stray commas between elements,
## nulls and the words read as numbers, extremes, rows of a matrix, blocks of
## rows, short decimals and near misses, and every way of breaking off: a
## word that is no number, a boolean, a string, a container, a colon within
## or after, the end of the text, words that start as "true" and "false" do;
## and a run long enough to be paused.
%!test
%! texts = {'[1 2 3]', '[1,,2]', '[,1]', '[1,]', sprintf('[1\n2\r\n,3\t]'), '[1, null, nul, nothing]', ...
%!          '[NaN, -NaN, Inf, -inf, Infinity, -Infinity]', '[1e400, -1e400, 1e-400, -1e-400, 4.9e-324, -0]', ...
%!          '[18446744073709551616, 9007199254740993, 123456789012345678901234567890]', '[01]', ...
%!          '[1, abc]', '[1, true]', '[1, "2"]', '[1, [2]]', '[1, {}]', '[1', '[1,', '[1, 2:3]', '[1:]', ...
%!          '[[1]:[2]]', '[1]:2', '[[1], 2]:3', '[[1]] , :', '[1x]', '[1\x]', '[+1, .5]', '[[1, 2], [3, 4]]', ...
%!          '[0.5,-0.0,12345678.5,1.12345678,1.5e3,-7.25]', '[1.5,01.5]', ...
%!          '[[1, 2], [3]]', '[[1, 2], [NaN, 3]]', '[[1, 2], [true, 3]]', '[[1, 2], [null, 3]]', ...
%!          '{"a": [1, 2], "b": [[1], [2]], "c": [[[1, 2]], [[3, 4]]]}', ['[1' char(0) ', 2]'], ...
%!          '[true, false, tomato, fish]', '[truest, falsely, true]', '[false, true:1]', '[true,false}', ...
%!          '[true 1]', '[true, null]', '[[true, false], [false, t]]', ...
%!          '[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]', '[[[1, 2], [3, 4]], [[5, 6], [7]]]', ...
%!          '[[[1], [2]], [[3], [4]]]', '[[[1, 2], [3, 4]]]', '[[[1, 2], [3, null]], [[5, 6], [7, 8]]]', ...
%!          '[[[true, false], [true, true]], [[false, false], [true, f]]]', ...
%!          '[[[1, 2], [3, 4]], [[true, false], [true, true]]]', '[[[1, 2], [3, "4"]], [[5, 6], [7, 8]]]', ...
%!          '[[[1, 2], [3, 4]], [[5, 6], [7, abc]]]', '[[[1, 2], [3, 4], [5, 6]], [[5, 6], [7, 8]]]', ...
%!          ['[' strjoin(repmat({'-1.25e-3'}, 1, 66000), ',') ']']};
%! check(texts);

## Runs of integers of every short form and near miss, which are read one
## after another from the bytes loaded at each one's start, or a block of
## bytes at a time in long runs, ending anywhere near the end of the text,
## with the options or without; indented rows at every depth of indentation;
## strings whose escapes stand at every place of a block of 16 bytes.
%!test
%! rand('seed', 7);
%! forms = {'0', '7', '-3', '12', '-999', '1234567', '-1234567', '12345678', '00', '01', '-', '-0', ...
%!          '1e3', '2.5', ' 4', '5 ', 'true', 'x', '[1]', '"s"', '', '4-2', '--1', '0-'};
%! texts = {['[' strjoin(repmat({'-12'}, 1, 66000), ',') ']']};
%! for k = 1:600
%!   pick = forms(ceil(rand(1, ceil(rand() * ifelse(k > 450, 200, 20))) * numel(forms)));
%!   pick(rand(size(pick)) < ifelse(k > 450, 0.98, 0.6)) = {'42'};
%!   text = ['[' strjoin(pick, ',') ']'];
%!   texts{end + 1} = text(1:end - (rand() < 0.2) * ceil(rand() * 3));
%!   texts{end + 1} = sprintf('[%s,[%s]]', text, text(2:end - 1));
%! end
%! ## and Strict, which refuses a leading zero or a sign that the others read
%! strict = cellfun(@(t) decode_difference(t, 'varkel', 'varkel_reference', {'Strict', true}), texts, ...
%!                  'UniformOutput', false);
%! assert(all(cellfun(@isempty, strict)), 'Strict: %s', strjoin(strict(~cellfun(@isempty, strict)), "\n"));
%! for n = 0:20
%!   pad = blanks(n);
%!   texts{end + 1} = sprintf('[\n%s1,\n%s-2\n%s]', pad, pad, pad);
%!   texts{end + 1} = sprintf('[\n%s[\n%s  1.5,\n%s  2\n%s],\n%s[3,\n%s\t4]\n]', pad, pad, pad, pad, pad, pad);
%!   texts{end + 1} = sprintf('[1,\n%s', pad);
%! end
%! escapes = {'\n', '\"', '\\', '\/', '\u00e9', '\t', '\q'};
%! for k = 1:400
%!   parts = arrayfun(@(i) [repmat('a', 1, floor(rand() * 40)), escapes{ceil(rand() * numel(escapes))}], ...
%!                    1:ceil(rand() * 6), 'UniformOutput', false);
%!   texts{end + 1} = sprintf('["%s", {"%s": 1}]', [parts{:}], [parts{1:end - 1}]);
%! end
%! check(texts);

## Elements whose tokens tell what they become (strings, booleans, other
## words, objects, arrays of numbers read whole) beside each other and
## beside arrays, whose values tell only once made; and arrays of objects
## broken off by an element of another kind or by other names.
%!test
%! check({'[1, "a"]', '["a", 1]', '["a"]', '["a", "b"]', '[true, 1]', '[true, null]', '[null, 1]', ...
%!        '[tomato, true]', '[tomato, 1]', '[{}, 1]', '[{}, {}]', '[1, [2]]', '[[1], 2]', '[1, []]', ...
%!        '[[], 1]', '[[true], false]', '[[1, 2], [true, false]]', '[[1, 2], "x", [3, 4]]', ...
%!        '[[1, 2], [3, 4], true]', '[{"a": 1}, true]', '[{"a": 1}, {"a": 2}, "x"]', ...
%!        '[{"a": 1}, {"b": 2}, 3]', '[{"a": 1}, [{"a": 2}]]', '[{"a": 1}, {"b": 2}, [{"a": 3}]]', ...
%!        '[[{"a": 1}], {"a": 2}]', '[{"a": 1}, [1]]', '[{"a": 1, "a": 2}, {"a": 3}]', ...
%!        '[{"a": 1, "a": 2}, "x"]', '[{"a": 1}, {"a": 2, "a": 3}, {"a": 4}]'});

## Complex numbers, which str2double reads from words such as 1i, are joined
## as the interpreter joins them, in every shape and under deep nesting.
%!test
%! check({'[1i, 2]', '[[1i, 2], [3, 4]]', '[[[1i, 2], [3, 4]]]', '[[[1i, 2], [3, 4]], [[5, 6i], [7, 8]]]', ...
%!        '[[1i]]', '[1+2i, null, 3]', '[[1i, 2, 3]]', '[[[1i], [2]]]', '[1-0i, 2]', '[[1i, 2], [true, 4]]', ...
%!        '[[[[1i, 2], [3, 4]], [[5, 6], [7, 8]]], [[[9, 10], [11, 12]], [[13, 14], [15, 16]]]]', ...
%!        '[{"a": 1i}, {"a": 2}]', [repmat('[', 1, 300) '[1i, 2], [3, 4]' repmat(']', 1, 300)]});

## Short strings that recur and strings that do not, in one text: a run of
## distinct strings, and recurring ones before and after it.
%!test
%! distinct = arrayfun(@(i) sprintf('"d%d"', i), 1:6000, 'UniformOutput', false);
%! recurring = arrayfun(@(i) sprintf('"r%d"', mod(i, 20)), 1:6000, 'UniformOutput', false);
%! check({['[' strjoin([distinct, recurring], ',') ']'], ['[' strjoin([recurring, distinct, recurring], ',') ']'], ...
%!        ['{"a": [' strjoin(distinct, ',') '], "b": {' strjoin(strcat(distinct(1:5000), ':', recurring(1:5000)), ',') '}}']});

## Random texts, each one given again by random_json(seed).
%!test
%! seeds = 1:3000;
%! texts = arrayfun(@random_json, seeds, 'UniformOutput', false);
%! check(texts, arrayfun(@(s) sprintf('random_json(%d)', s), seeds, 'UniformOutput', false));

%!function text = turned_row(i, kind, order)
%!  ## A row of the long arrays, its members id, v and w in the given order.
%!  m = {sprintf('"id": %d', i), ['"v": ' sprintf(kind, i)], ['"w": ' ifelse(mod(i, 7) == 0, '"t"', 'false')]};
%!  text = ['{' strjoin(m(order), ', ') '}'];
%!endfunction

## Long arrays of like objects, which are built field by field, and objects
## of many members: every kind of value in a field, fields of mixed kinds, an
## element that differs at some row, the same names in other orders, and
## repeated names.
%!test
%! kinds = {'%d', '"s%d"', '%d.5', 'true', 'false', 'null', '""', '[%d, 1]', '{"q": %d}', 'NaN', ...
%!          '"a\\n%d\\u00e9"', '1\\x', '-0', '1e-400'};
%! row = @(i, k) sprintf(['{"id": %d, "v": ' kinds{k} ', "w": %s}'], i, i, ...
%!                       ifelse(mod(i, 7) == 0, '"t"', 'false'));
%! texts = {};
%! for k = 1:numel(kinds)
%!   rows = arrayfun(@(i) row(i, k), 1:70, 'UniformOutput', false);
%!   texts{end + 1} = ['[' strjoin(rows, ',') ']'];
%!   mixed = rows;
%!   mixed{65} = row(65, mod(k, numel(kinds)) + 1);
%!   texts{end + 1} = ['[' strjoin(mixed, ',') ']'];
%!   odd = rows;
%!   odd{k + 50} = strrep(odd{k + 50}, '"w"', '"x"');
%!   texts{end + 1} = ['[' strjoin(odd, ',') ']'];
%!   members = arrayfun(@(i) sprintf(['"k%d": ' kinds{k}], mod(i, 90), i), 1:100, 'UniformOutput', false);
%!   texts{end + 1} = ['{' strjoin(members, ',') '}'];
%! end
%! ## the same names in every order: all rows, with one that differs or
%! ## repeats a name, and split in two arrays whose first orders differ
%! orders = perms(1:3);
%! for k = 1:numel(kinds)
%!   turned = arrayfun(@(i) turned_row(i, kinds{k}, orders(mod(i, 6) + 1, :)), 1:70, 'UniformOutput', false);
%!   texts{end + 1} = ['[' strjoin(turned, ',') ']'];
%!   texts{end + 1} = ['[[' strjoin(turned(1:35), ',') '],[' strjoin(turned(36:70), ',') ']]'];
%!   odd = turned;
%!   odd{k + 40} = strrep(odd{k + 40}, '"w"', '"x"');
%!   texts{end + 1} = ['[' strjoin(odd, ',') ']'];
%!   odd = turned;
%!   odd{k + 20} = regexprep(odd{k + 20}, '}$', ', "id": 0}');
%!   texts{end + 1} = ['[' strjoin(odd, ',') ']'];
%!   odd{k + 20} = regexprep(turned{k + 20}, '^{', '{"w": 0, ');
%!   texts{end + 1} = ['[' strjoin(odd, ',') ']'];
%! end
%! ## twelve names, which are looked up by hash, in other orders
%! wide = arrayfun(@(i) ['{' strjoin(arrayfun(@(f) sprintf('"k%d": %d', f, i * f), circshift(1:12, i * (mod(i, 3) > 0)), ...
%!                                           'UniformOutput', false), ',') '}'], 1:70, 'UniformOutput', false);
%! texts{end + 1} = ['[' strjoin(wide, ',') ']'];
%! wide{30} = strrep(wide{30}, '"k5"', '"k7"');
%! texts{end + 1} = ['[' strjoin(wide, ',') ']'];
%! rows = arrayfun(@(i) row(i, 1), 1:70, 'UniformOutput', false);
%! texts{end + 1} = ['[' strrep(rows{1}, '"w"', '"id"') ',' strjoin(rows(2:end), ',') ']'];
%! texts{end + 1} = ['[' strjoin(repmat({'{}'}, 1, 70), ',') ']'];
%! texts{end + 1} = ['[' strjoin([rows(1:69), {'3'}], ',') ']'];
%! check(texts);
%! ## an object of many members of mixed kinds, some repeated
%! text = ['{' strjoin(arrayfun(@(i) sprintf('"k%d": %s', mod(i, 4000), ifelse(mod(i, 2), '[1]', '"s"')), ...
%!                            1:4200, 'UniformOutput', false), ',') '}'];
%! [a, pa] = decode(text);
%! [b, pb] = decode(text, 'varkel_reference');
%! assert(strcmp(pa, pb) && isequal(fieldnames(a), fieldnames(b)) && isequal(struct2cell(a), struct2cell(b)));
%!
%!function r = ifelse(c, a, b)
%!  if c
%!    r = a;
%!  else
%!    r = b;
%!  end
%!endfunction
