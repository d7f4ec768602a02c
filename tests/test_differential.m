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
## and in an array of like objects.
%!test
%! contexts = {'%s', '[%s]', '[%s, 1]', '[2, %s]', '[null, %s]', '[%s, null, 3]', ...
%!             '[[%s, 1], [2, 3]]', '[[1], [%s]]', '[[[1, 2], [3, %s]], [[5, 6], [7, 8]]]', ...
%!             '{"a": %s}', '[{"a": %s}, {"a": 1}]', '[%s, true]', '[[%s, 2], [3]]'};
%! forms = json_numbers();
%! texts = {};
%! for c = contexts
%!   texts = [texts, cellfun(@(f) sprintf(c{1}, f), forms, 'UniformOutput', false)];
%! end
%! check(texts);

## Random texts, each one given again by random_json(seed).
%!test
%! seeds = 1:3000;
%! texts = arrayfun(@random_json, seeds, 'UniformOutput', false);
%! check(texts, arrayfun(@(s) sprintf('random_json(%d)', s), seeds, 'UniformOutput', false));
