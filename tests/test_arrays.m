## Arrays become cell arrays, joined into vectors, matrices, N-D arrays and
## structure arrays when their elements are alike.

%!function v = nd(varargin)
%!  ## N slices P x Q stacked so that the first index counts the slices
%!  v = permute(cat(3, varargin{:}), [3 1 2]);
%!endfunction

%!test
%! cases = {
%!   '[1, 2, 3]',                  [1; 2; 3]
%!   '[true, false, true]',        [true; false; true]
%!   '[1, null, 3]',               [1; NaN; 3]
%!   '[null, null]',               [NaN; NaN]
%!   '[null]',                     NaN
%!   '[]',                         zeros(0, 1)
%!   '[[], []]',                   [NaN; NaN]
%!   '[[], 1]',                    [NaN; 1]
%!   '[[1, 2, 3], [4, 5, 6]]',     [1 2 3; 4 5 6]
%!   '[[1, 2, 3]]',                [1 2 3]
%!   '[[1], [2]]',                 [1; 2]
%!   '[[1, null], [3, 4]]',        [1 NaN; 3 4]
%!   '[[true, false, false], [true, true, false]]', logical([1 0 0; 1 1 0])
%!   '[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]',        nd([1 2; 3 4], [5 6; 7 8])
%!   '[[[1, 2], [3, 4]]]',         [1 3; 2 4]
%!   '[[[[1, 2], [3, 4]], [[5, 6], [7, 8]]], [[[9, 10], [11, 12]], [[13, 14], [15, 16]]]]', ...
%!                                 nd([1 3; 5 7], [2 4; 6 8], [9 11; 13 15], [10 12; 14 16])
%!   '[{"a": 1}, {"a": 2}]',       struct('a', {1; 2})
%!   '[[{"a": 1}, {"a": 2}], [{"a": 3}, {"a": 4}]]', struct('a', {1; 2; 3; 4})
%!   '[[[{"a": 1}]], [[{"a": 2}]]]', struct('a', {1; 2})
%!   '[{"a": 1, "b": 2}, {"b": 3, "a": 4}]',         struct('a', {1; 4}, 'b', {2; 3})
%!   '[{"a": 1}, {"b": 2}]',       {struct('a', 1); struct('b', 2)}
%!   '[{"a": 1}, {"a": 2, "b": 3}]', {struct('a', 1); struct('a', 2, 'b', 3)}
%!   '[{"a": 1, "b": 2}, {"a": 3, "c": 4}]', {struct('a', 1, 'b', 2); struct('a', 3, 'c', 4)}
%!   '["a", "bc"]',                {'a'; 'bc'}
%!   '["ab", "cd"]',               {'ab'; 'cd'}
%!   '[1, "a"]',                   {1; 'a'}
%!   '[1, true]',                  {1; true}
%!   '[true, null]',               {true; []}
%!   '[null, [1, 2]]',             {[]; [1; 2]}
%!   '[1, [2, 3]]',                {1; [2; 3]}
%!   '[[1, 2], [3]]',              {[1; 2]; 3}
%!   '[[1, 2], [true, false]]',    {[1; 2]; [true; false]}
%!   '[[1, "a"], [2, "b"]]',       {{1; 'a'}; {2; 'b'}}
%! };
%! for k = 1:rows(cases)
%!   v = varkel(cases{k, 1});
%!   assert(strcmp(class(v), class(cases{k, 2})) && isequal(size(v), size(cases{k, 2}))
%!          && isequaln(v, cases{k, 2}), '%s', cases{k, 1});
%! end
%! ## field order follows the first element
%! assert(fieldnames(varkel('[{"a": 1, "b": 2}, {"b": 3, "a": 4}]')), {'a'; 'b'});

## Objects of the same names in other orders: joined in element 0's field
## order, each value placed by name, in an array alone, from inner arrays
## whose own first orders differ and with a repeated name; where they are not
## joined, each keeps its own order. jsonencode shows the field orders.
%!test
%! dup = sprintf('warning: Duplicate key.\n');
%! s = @(varargin) struct(varargin{:});
%! cases = {
%!   '[{"a": 1, "b": 2, "c": 3}, {"c": 6, "a": 4, "b": 5}, {"b": 8, "c": 9, "a": 7}]', ...
%!     s('a', {1; 4; 7}, 'b', {2; 5; 8}, 'c', {3; 6; 9}), ''
%!   '[[{"a": 1, "b": 2}, {"b": 4, "a": 3}], [{"b": 6, "a": 5}, {"a": 7, "b": 8}]]', ...
%!     s('a', {1; 3; 5; 7}, 'b', {2; 4; 6; 8}), ''
%!   '[[{"b": 2, "a": 1}], [{"a": 3, "b": 4}]]', s('b', {2; 4}, 'a', {1; 3}), ''
%!   '[[[{"b": 2, "a": 1}]], [[{"a": 3, "b": 4}]]]', s('b', {2; 4}, 'a', {1; 3}), ''
%!   '[{"a": [1, 2], "b": {"c": 1, "d": 2}}, {"b": {"d": 3, "c": 4}, "a": [3, 4]}]', ...
%!     s('a', {[1; 2]; [3; 4]}, 'b', {s('c', 1, 'd', 2); s('d', 3, 'c', 4)}), ''
%!   '[{"a": 1, "b": 2}, {"b": 3, "a": 4, "b": 5}]', s('a', {1; 4}, 'b', {2; 5}), dup
%!   '[{"a": 1, "a": 2, "b": 3}, {"b": 4, "a": 5}]', s('a', {2; 5}, 'b', {3; 4}), dup
%!   '[{"a": 1, "b": 2}, {"b": 3, "a b": 4, "aB": 5}]', {s('a', 1, 'b', 2); s('b', 3, 'aB', 5)}, dup
%!   '[{"a": 1, "b": 2}, {"b": 3, "b": 4}]', {s('a', 1, 'b', 2); s('b', 4)}, dup
%!   '[{"a": 1, "b": 2}, {"b": 3, "a": 4}, {"a": 5, "c": 6}]', ...
%!     {s('a', 1, 'b', 2); s('b', 3, 'a', 4); s('a', 5, 'c', 6)}, ''
%!   '[{"a": 1, "b": 2}, {"b": 3, "a": 4}, [5]]', {s('a', 1, 'b', 2); s('b', 3, 'a', 4); 5}, ''
%! };
%! keys = arrayfun(@(f) sprintf('"k%d": %d', f, f), 1:12, 'UniformOutput', false);
%! cases(end + 1, :) = {['[{' strjoin(keys, ',') '}, {' strjoin(fliplr(keys), ',') '}]'], ...
%!                      cell2struct(num2cell(repmat(1:12, 2, 1)'), strsplit(sprintf('k%d ', 1:12))(1:12), 1), ''};
%! for k = 1:rows(cases)
%!   [v, printed] = decode(cases{k, 1});
%!   assert(strcmp(class(v), class(cases{k, 2})) && isequal(size(v), size(cases{k, 2})) && isequal(v, cases{k, 2}) ...
%!          && strcmp(jsonencode(v), jsonencode(cases{k, 2})) && strcmp(printed, cases{k, 3}), '%s', cases{k, 1});
%! end

## Records of more key sets than the shared field lists hold, each set
## met again after others, some of whose lists displaced its own: every
## record keeps its own names, in its own order, and its values.
%!test
%! sets = 1500;
%! texts = cell(1, 3 * sets);
%! want = cell(3 * sets, 1);
%! for i = 1:numel(texts)
%!   s = mod(i * 7, sets);
%!   names = arrayfun(@(j) sprintf('k%d_%d', s, j), 1:1 + mod(s, 4), 'UniformOutput', false);
%!   if mod(s, 2)
%!     names = fliplr(names);
%!   end
%!   values = num2cell(i * (1:numel(names)));
%!   texts{i} = ['{' strjoin(cellfun(@(n, x) sprintf('"%s":%d', n, x), names, values, 'UniformOutput', false), ',') '}'];
%!   want{i} = cell2struct(values', names', 1);
%! end
%! v = varkel(['[' strjoin(texts, ',') ']']);
%! assert(iscell(v) && isequal(v, want) && strcmp(jsonencode(v), jsonencode(want)));

## A failing cell2mat prints its notice once per array, and the value stays
## the (possibly reshaped) cell array; a failing permute ends the call. varkel
## calls them only for what it does not join itself: sparse numbers, which a
## str2double of the user's may give for a word.
%!test
%! note = sprintf('Call to cell2mat() failed.\n');
%! sparse_words = 'varargout{1} = sparse (1);';
%! in_varkel = @(name, text) with_failing('str2double', @() with_failing(name, @() decode(text)), sparse_words);
%! [v, printed] = with_failing('cell2mat', @() decode('[[1, 2], [3, 4], "x"]', 'varkel_reference'));
%! assert(printed, [note note]);
%! assert(v, {{1; 2}; {3; 4}; 'x'});
%! [v, printed] = in_varkel('cell2mat', '[[1, w], [2, w], "x"]');
%! assert(printed, [note note]);
%! assert(v, {{1; sparse(1)}; {2; sparse(1)}; 'x'});
%! ## joins columns only: the reshaped 1 x N cell array is what stays
%! body = 'if columns (varargin{1}) > 1, error (''wide''); end; varargout{1} = vertcat (varargin{1}{:});';
%! [v, printed] = with_failing('cell2mat', @() decode('[[1, 2], [3, 4]]', 'varkel_reference'), body);
%! assert(printed, note);
%! assert(v, {[1; 2], [3; 4]});
%! [~, ~, err] = with_failing('permute', @() decode('[[1, 2], [3, 4]]', 'varkel_reference'));
%! assert(err, 'Call to permute() failed.');
%! [~, ~, err] = in_varkel('permute', '[[1, w], [2, 3]]');
%! assert(err, 'Call to permute() failed.');
%! assert(varkel('[[1, 1i], [2, 3]]'), [1 1i; 2 3]);

## A word that is no number takes the class str2double gives it, which the
## joining then follows: one of the user's may give a logical.
%!test
%! for fn = {'varkel', 'varkel_reference'}
%!   v = with_failing('str2double', @() decode('[true, yes, false]', fn{1}), 'varargout{1} = true;');
%!   assert(v, [true; true; false]);
%! end

## Colons after elements or values, and other tokens holding children they
## should not, end with an error before anything is converted.
%!test
%! texts = {'["a":1]', '[["a":1],2]', '{"a":1:2}', '[1:2]', '[[1]:[2]]', '[{"a":1}:2]', ...
%!          '[1\x:2]', '["a":{"b":1}]'};
%! for k = 1:numel(texts)
%!   [~, printed, err] = decode(texts{k});
%!   assert(strcmp(err, 'Invalid or incomplete JSON.') && isempty(printed), '%s', texts{k});
%! end

## The three real documents, checked against values read off the files.
%!test
%! data = fullfile(fileparts(which('run_tests')), '..', 'data', 'bench');
%! c = varkel(fileread(fullfile(data, 'canada.json')));
%! assert(c.type, 'FeatureCollection');
%! assert(c.features.properties.name, 'Canada');
%! ring = c.features.geometry.coordinates{1};
%! assert(ring(1, :), [-65.613616999999977, 43.420273000000009]);
%! assert(size(ring, 2), 2);
%! m = varkel(fileread(fullfile(data, 'citm_catalog.json')));
%! assert(m.areaNames.x205705994, '1er balcon central');
%! e = m.events.x138586341;
%! assert({e.id, e.name, e.description}, {138586341, '30th Anniversary Tour', []});
%! assert(e.subTopicIds, [337184269; 337184283]);
%! assert(size(m.performances), [243 1]);
%! t = varkel(fileread(fullfile(data, 'twitter.json')));
%! assert(t.statuses{1}.user.screen_name, 'ayuu0123');
%! assert(t.statuses{1}.text(1:10), ['@aym0566x ' ]);
%! assert(t.statuses{1}.id_str, '505874924095815681');
%! assert(t.search_metadata.count, 100);

## Four levels of arrays stay three-dimensional, as the help text states:
## element [n][p][q][r] lies at (r + R*(n-1), p, q), so Octave's own
## encoding of a 2x3x4x5 array comes back 10x3x4.
%!test
%! a = reshape(1:120, 2, 3, 4, 5);
%! v = varkel(jsonencode(a));
%! assert(size(v), [10 3 4]);
%! [n, p, q, r] = ndgrid(1:2, 1:3, 1:4, 1:5);
%! assert(v(sub2ind(size(v), r(:) + 5 * (n(:) - 1), p(:), q(:))), a(:));
%! v = varkel('[[[[1,2],[3,4]],[[5,6],[7,8]]],[[[9,10],[11,12]],[[13,14],[15,16]]]]');
%! assert(size(v), [4 2 2]);
%! assert(v(:, :, 1), [1 5; 2 6; 9 13; 10 14]);
