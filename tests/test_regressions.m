## Faults found by the fuzzing campaign and the long session (fuzz/), each
## with the smallest text that shows it.

%!function mb = rss_mb()
%!  status = fileread('/proc/self/status');
%!  mb = sscanf(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1}, '%d') / 1024;
%!endfunction

## An error raised after the text was extracted must leave nothing behind.
## The host's string extraction hands out a block that the host does not
## reclaim when the call ends in an error, so each such call would keep the
## whole text: 100 calls on a 1 MB text would keep 100 MB.
%!test
%! ## the sanitizer's quarantine keeps freed blocks resident: no measure there
%! if ~isempty(strfind(getenv('LD_PRELOAD'), 'libasan'))
%!   return;
%! end
%! texts = {repmat('[', 1, 2^20), ...                 % JSON nesting too deep.
%!          ['[' repmat('1,', 1, 2^19)], ...          % Invalid or incomplete JSON.
%!          [repmat(' ', 1, 2^20) '{"a"}']};          % Invalid or incomplete JSON.
%! grew = zeros(1, numel(texts));
%! for t = 1:numel(texts)
%!   for k = 1:5
%!     try, varkel(texts{t}); catch, end
%!   end
%!   before = rss_mb();
%!   for k = 1:100
%!     try, varkel(texts{t}); catch, end
%!   end
%!   grew(t) = rss_mb() - before;
%! end
%! assert(all(grew < 30), 'MB kept after 100 calls on each text: %s', mat2str(round(grew)));

## A repeated key keeps nothing either. The host's mxRemoveField does not
## free the name of the field it removes, so moving a repeated field to the
## end by removing and adding it again would keep one name per repeat: 300
## calls with a 100 KB key repeated once would keep 30 MB.
%!test
%! if ~isempty(strfind(getenv('LD_PRELOAD'), 'libasan'))
%!   return;
%! end
%! key = repmat('k', 1, 100000);
%! text = ['{"' key '":1,"' key '":2}'];
%! for k = 1:5
%!   decode(text);
%! end
%! before = rss_mb();
%! for k = 1:300
%!   decode(text);
%! end
%! grew = rss_mb() - before;
%! assert(grew < 10, '%.0f MB kept after 300 calls', grew);

## An interpreter function that returns no value fails like one that raises
## an error: the MEX module stored the missing value and crashed on it, the
## Octave-native function left undefined values in cells and fields.
%!test
%! note = sprintf('Call to cell2mat() failed.\n');
%! cases = {
%!   'str2double', 'varkel',           '[1, 1i]',          'Conversion from string to double failed.', ''
%!   'str2double', 'varkel_reference', '{"a": 1}',         'Conversion from string to double failed.', ''
%!   'cell2mat',   'varkel_reference', '[1, 2]',           '', note
%!   'permute',    'varkel_reference', '[[1, 2], [3, 4]]', 'Call to permute() failed.', ''
%! };
%! for k = 1:rows(cases)
%!   [v, printed, err] = with_failing(cases{k, 1}, @() decode(cases{k, 3}, cases{k, 2}), '');
%!   assert(strcmp(err, cases{k, 4}) && strcmp(printed, cases{k, 5}), '%s with %s', cases{k, 3}, cases{k, 1});
%! end

## The MEX modules copied what each interpreter function gave back, and a
## value nested in arrays of one object went through "cell2mat" once for
## each level around it: 4,000 levels took minutes in the module with every
## shortcut off. The values must still be the same and outlive the call,
## with joined numbers, words read by "str2double" and a failed join inside
## (the interpreter's comparisons recurse too deep for the long chain).
%!test
%! deep = @(d, inner) [repmat('[{"k":', 1, d) inner repmat('}]', 1, d)];
%! chain = decode(deep(4000, '1'), 'varkel_reference');
%! texts = {deep(50, '[[1, 2], [3, 4]]'), deep(50, '[1, "s"]'), deep(50, '1i'), ...
%!          deep(50, '[{"a": [1, 2]}, {"a": [3, 4]}]')};
%! kept = cellfun(@(t) decode(t, 'varkel_reference'), texts, 'UniformOutput', false);
%! for k = 1:4000
%!   assert(isstruct(chain) && isequal(size(chain), [1 1]) && isequal(fieldnames(chain), {'k'}), 'level %d', k);
%!   chain = chain.k;
%! end
%! assert(chain, 1);
%! for k = 1:numel(texts)
%!   assert(isequal(kept{k}, decode(texts{k}, 'varkel')), 'text %d', k);
%!   assert(isempty(decode_difference(texts{k}, 'varkel', 'varkel_reference')), 'text %d', k);
%! end
