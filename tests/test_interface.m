## What the one argument may be: char arrays of every shape, every other
## class, and texts holding NUL bytes, control bytes and bytes from 0x80 on.

## One text is a row, or a column such as fread gives; a char array of
## several rows and several columns, or of more than two dimensions, holds
## lines, not one text, and is refused, however its characters would read.
## One without characters is empty.
%!test
%! in_string = 'Input must be a string.';
%! cases = {
%!   ['"'; 'a'; '"'],                'a',       ''
%!   ('[1, [2, 3]]')',               {1; [2; 3]}, ''
%!   '5',                            5,         ''
%!   ['[1,2]'; '[3,4]'],             [],        in_string
%!   char({'[1,'; '2]'}),            [],        in_string
%!   ['{"'; 'a"'; ':1'; '} '],       [],        in_string
%!   reshape('[1,2]x', 1, 2, 3),     [],        in_string
%!   reshape('["ab"]', 1, 1, 6),     [],        in_string
%!   char(zeros(2, 0, 3)),           [],        in_string
%!   char(zeros(0, 5)),              [],        'Empty JSON.'
%!   char(zeros(5, 0)),              [],        'Empty JSON.'
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = decode(cases{k, 1});
%!   assert(isequal(v, cases{k, 2}) && strcmp(err, cases{k, 3}) && isempty(printed), 'case %d', k);
%!   if ~strcmp(err, in_string)
%!     [v1, ~, err1] = decode(cases{k, 1}(:)');
%!     assert(isequal(v1, v) && strcmp(err1, err), 'case %d as a row', k);
%!   end
%! end

## A file read as a column of characters decodes as the text it holds.
%!test
%! file = [tempname() '.json'];
%! fid = fopen(file, 'w');
%! fputs(fid, "{\"a\": [1, 2],\n \"b\": \"x\"}\n");
%! fclose(fid);
%! fid = fopen(file);
%! text = fread(fid, '*char');
%! fclose(fid);
%! delete(file);
%! assert(columns(text), 1);
%! assert(varkel(text), struct('a', [1; 2], 'b', 'x'));

## Every class but char is refused, empty, complex and sparse values too.
%!test
%! args = {1, single(1), int8(1), uint8(1), int16(1), uint16(1), int32(1), uint32(1), ...
%!         int64(1), uint64(1), true, {'[1]'}, struct('a', '[1]'), @sin, 1 + 2i, ...
%!         single(1i), sparse(1), sparse(true), [], zeros(0, 3), int8([]), {}, ...
%!         struct([]), 1:3, containers.Map(), double('[1]')};
%! for k = 1:numel(args)
%!   [~, printed, err] = decode(args{k});
%!   assert(strcmp(err, 'Input must be a string.') && isempty(printed), 'argument %d (%s)', k, class(args{k}));
%! end

## The text ends at its first NUL byte, wherever that is.
%!test
%! cases = {
%!   ['"a' char(0) 'b"'],            [],        'Invalid or incomplete JSON.'
%!   ['[1]' char(0) 'x'],            1,         ''
%!   ['[1,2' char(0) ']'],           [],        'Invalid or incomplete JSON.'
%!   [' ' char(0) '[1]'],            [],        'Empty JSON.'
%!   ['{"a":"b"}' char([0 0 0])],    struct('a', 'b'), ''
%!   ['"\u0000' char(0) '"'],        [],        'Invalid or incomplete JSON.'
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = decode(cases{k, 1});
%!   assert(isequal(v, cases{k, 2}) && strcmp(err, cases{k, 3}) && isempty(printed), 'case %d', k);
%! end

## Bytes other than the quotation mark and the backslash pass through a
## string unchanged, control bytes and bytes from 0x80 on included; in a key
## each of them becomes "_"; in an unquoted value they are refused.
%!test
%! bytes = char(setdiff(1:255, double('"\')));
%! assert(varkel(['"' bytes '"']), bytes);
%! assert(varkel(['["' char(128:255) '", "' char(1:31) '"]']), {char(128:255); char(1:31)});
%! assert(fieldnames(varkel(['{"' char([128 255]) '": 1, "a' char([127 1]) 'b": 2}'])), {'x__'; 'a__b'});
%! v = varkel(['{"' char([200 201]) '": {"k' char(255) '": "' char(255) '"}}']);
%! assert(v, struct('x__', struct('k_', char(255))));
%! for text = {['[1, ' char(128) ']'], ['{"a": tr' char(255) 'e}'], char(255), ['-' char(1)]}
%!   [~, ~, err] = decode(text{1});
%!   assert(err, 'Invalid or incomplete JSON.');
%! end

## Each decode takes the memory for its tokens, numbers and copy of the
## text where the one before left it: texts whose blocks are from under a
## kilobyte to past 8 MB, larger and smaller in turn, each give their values,
## and so does a text that ends in an error between them.
%!test
%! for n = [3 60 5000 200 4.5e5 40 2e5 2e4 7 4.5e5 1]
%!   words = repmat({'ab'}, n, 1);
%!   words(1:3:end) = {'c d'};
%!   text = sprintf('{"n": [%s], "s": [%s], "o": [%s]}', sprintf('%d,', 1:n)(1:end - 1), ...
%!                  strjoin(strcat('"', words, '"'), ','), strjoin(repmat({'{"k": 1}'}, 1, min(n, 500)), ','));
%!   v = varkel(text);
%!   assert(isequal(v.n, (1:n)') && isequal(v.s, words) && isequal(size(v.o), [min(n, 500) 1]) && all([v.o.k] == 1), ...
%!          'n = %d', n);
%!   [~, ~, err] = decode([text(1:end - 1) ',']);
%!   assert(err, 'Invalid or incomplete JSON.');
%! end
