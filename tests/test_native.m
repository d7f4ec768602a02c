## Texts made only of JSON values (and the words NaN, Inf and Infinity,
## which the module reads itself) are converted without the interpreter:
## varkel calls none of "str2double", "cell2mat" and "permute" on the
## suite's texts that jsondecode reads, the documents of data/ and of
## data/real/, and random texts.

%!function check(texts, names)
%!  ## Only the texts that jsondecode reads count.
%!  keep = false(size(texts));
%!  for k = 1:numel(texts)
%!    try
%!      jsondecode(texts{k});
%!      keep(k) = true;
%!    catch
%!    end
%!  end
%!  texts = texts(keep);
%!  names = names(keep);
%!  calls = interpreter_calls(texts);
%!  called = find(! cellfun(@isempty, calls));
%!  msgs = arrayfun(@(k) sprintf('%s: %s', names{k}, strjoin(calls{k}, ', ')), called, 'UniformOutput', false);
%!  if ! isempty(msgs)
%!    error('%d of %d texts call the interpreter:\n%s', numel(msgs), numel(texts),
%!          strjoin(msgs(1:min(end, 10)), "\n"));
%!  end
%!endfunction

## The quoted texts of the test files, as the tables write them.
%!test
%! here = fileparts(which('decode'));
%! texts = {};
%! for f = dir(fullfile(here, 'test_*.m'))'
%!   lines = regexp(fileread(fullfile(here, f.name)), '^%!.*$', 'match', 'lineanchors');
%!   quoted = regexp(strjoin(lines, "\n"), '''((?:[^''\n]|'''')*)''', 'tokens');
%!   texts = [texts, strrep(cellfun(@(t) t{1}, quoted, 'UniformOutput', false), '''''', '''')];
%! end
%! texts = unique(texts);
%! check(texts, texts);

## The documents of data/, and those of data/real/ as real_documents
## unpacks them.
%!test
%! files = [glob(fullfile(fileparts(which('decode')), '..', 'data', '*', '*.json')); real_documents()'];
%! check(cellfun(@fileread, files, 'UniformOutput', false), files);

## Random texts, each one given again by random_json(seed).
%!test
%! seeds = 1:3000;
%! check(arrayfun(@random_json, seeds, 'UniformOutput', false), ...
%!       arrayfun(@(s) sprintf('random_json(%d)', s), seeds, 'UniformOutput', false));
