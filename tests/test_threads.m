## Decodes on several threads give the values, warnings, notices and errors
## of one thread: texts whose arrays the option "Threads" splits into slices
## of two or three elements, against varkel_reference; the suite's decoding
## tests again in interpreters that split every array of more than three
## elements (VARKEL_SPLIT_ALL) at 2, 3 and 8 threads; and Ctrl-C, a memory
## limit and `clear varkel` around parallel decodes. Only the Octave-native
## function has threads.

%!function yes = native()
%!  [~, ~, ext] = fileparts(which('varkel'));
%!  yes = strcmp(ext, '.oct');
%!endfunction

%!function check(texts, opts)
%!  ## Every text decodes alike on 2, 3 and 8 threads as varkel_reference
%!  ## decodes it, with the options opts besides.
%!  if nargin < 2
%!    opts = {};
%!  end
%!  msgs = {};
%!  for k = 1:numel(texts)
%!    for n = [2 3 8]
%!      msg = decode_difference(texts{k}, 'varkel', 'varkel_reference', [opts, {'Threads', n}], opts);
%!      if ~isempty(msg)
%!        msgs{end + 1} = sprintf('%d threads: %s', n, msg);
%!      end
%!    end
%!  end
%!  if ~isempty(msgs)
%!    error('%d decodes differ:\n%s', numel(msgs), strjoin(msgs(1:min(end, 5)), "\n"));
%!  end
%!endfunction

%!function texts = arrays_with(common, odd, places)
%!  ## Arrays of 30 elements common, each with odd at one of the places,
%!  ## and the array of common alone.
%!  texts = {};
%!  for p = [0, places]
%!    e = repmat({common}, 1, 30);
%!    if p
%!      e{p} = odd;
%!    end
%!    texts{end + 1} = ['[' strjoin(e, ', ') ']'];
%!  end
%!endfunction

## One element unlike the others, at the first, a middle or the last place,
## decides the array's class for every slice: records of other keys, of
## other key orders, of a duplicate key; rows of other lengths or classes;
## numbers beside a null, a string, a boolean, a word only str2double reads
## (the interpreter's, so one thread); elements of more dimensions than
## three; an object that lacks a value.
%!test
%! if ~native()
%!   return;
%! end
%! at = [1 2 3 15 16 29 30];
%! rec = '{"a": 1, "b": "x", "c": [1, 2]}';
%! row = '[1.5, 2, 3]';
%! texts = [arrays_with(rec, '{"a": 2, "b": "y"}', at), ...
%!          arrays_with(rec, '{"c": [3], "a": 2, "b": "y"}', at), ...
%!          arrays_with(rec, '{"a": 1, "a": 2, "b": "x", "c": [1, 2]}', at), ...
%!          arrays_with(rec, '{"a": 1, "b": "x", "c": [1, 2, 3]}', at), ...
%!          arrays_with(rec, '{"a": 1, "b": "x", "c": {"d": 1}}', at), ...
%!          arrays_with(rec, '{"a" 1, "b": "x", "c": [1, 2]}', at), ...
%!          arrays_with(row, '[1, 2]', at), arrays_with(row, '[1, null, 3]', at), ...
%!          arrays_with(row, '[true, false, true]', at), arrays_with(row, '[]', at), ...
%!          arrays_with(row, '[[1, 2, 3]]', at), arrays_with(row, '"abc"', at), ...
%!          arrays_with('[[1, 2], [3, 4]]', '[[1, 2], [3, 4, 5]]', at), ...
%!          arrays_with('[[[1, 2]], [[3, 4]]]', '[[[1, 2]], [[3, 5]]]', at), ...
%!          arrays_with('-0.5e-3', 'null', at), arrays_with('7', '"s"', at), ...
%!          arrays_with('12', 'true', at), arrays_with('12', '1i', at), ...
%!          arrays_with('12', '1e400', at), arrays_with('true', 'null', at), ...
%!          arrays_with('false', '0', at), arrays_with('"text"', '""', at), ...
%!          arrays_with('[]', '[[]]', at), arrays_with('{}', '{"a": []}', at), ...
%!          arrays_with('null', '{}', at), arrays_with('[[]]', '[1]', at)];
%! ## the lenient tokenizer gives an array elements after its closing
%! ## bracket ("]:"), in the array of the text or one inside it
%! texts = [texts, {'[[]6]:,{}{X:""}', ['[' repmat('1, ', 1, 10) '[]]:,{}, {"X": 1}, 2, 3, 4'], ...
%!                  ['[' repmat('[1, 2], ', 1, 10) '[[]6]:,{}, 5, 6, 7]']}];
%! check(texts);

## Warnings and notices come out in the text's order and number, from
## whichever slices they arise in; the slices are those of an array one
## level down that holds most of the text, too.
%!test
%! if ~native()
%!   return;
%! end
%! e = repmat({'{"k": 1, "v": [1, 2]}'}, 1, 40);
%! e([3 17 38]) = {'{"k": 1, "k": 2, "v": [1, 2]}'};
%! e([9 25]) = {'{"k": ab\qc, "v": [1, 2]}'};
%! e{30} = '{"k": 1, "v": [1, 2], "V": 3, "x v": 4, "xV": 5}';
%! list = strjoin(e, ', ');
%! texts = {['[' list ']'], ['{"type": "FeatureCollection", "features": [' list '], "bbox": [1, 2]}'], ...
%!          ['{"head": 1, "rows": [' list ']}'], ['[[' list '], [' list ']]']};
%! check(texts);
%! [~, printed] = decode(texts{1}, '', 'Threads', 8);
%! assert(numel(strfind(printed, 'Duplicate key.')), 4);
%! assert(numel(strfind(printed, 'Unexpected backslash escape.')), 2);

## With the other options: JSON Lines logs of like records and of mixed
## ones; strict texts, valid or failing in a late slice.
%!test
%! if ~native()
%!   return;
%! end
%! lines = repmat({'{"t": 1.5, "msg": "ok", "tags": ["a"]}'}, 1, 30);
%! mixed = lines;
%! mixed{20} = '{"t": 2, "level": "warn"}';
%! check({strjoin(lines, "\n"), strjoin(mixed, "\n"), [strjoin(lines, "\n\n") "\n"]}, {'Lines', true});
%! check({strjoin(lines, "\n"), strjoin(mixed, "\n")}, {'Lines', true, 'Strict', true});
%! e = repmat({'{"a": [1, 2.5e3], "b": "caf\u00e9"}'}, 1, 30);
%! bad = e;
%! bad{25} = '{"a": [1, 2.5e3,], "b": "x"}';
%! check({['[' strjoin(e, ', ') ']'], ['[' strjoin(bad, ', ') ']']}, {'Strict', true, 'Unicode', true});

## The decoding tests again, every array of more than three elements split
## into slices of two or three, in three interpreters at once: at 2, 3 and
## 8 threads.
%!test
%! if ~native()
%!   return;
%! end
%! here = fileparts(which('run_tests'));
%! build = fileparts(fileparts(which('varkel_reference')));
%! files = {'test_differential.m', 'test_arrays.m', 'test_objects.m', 'test_options.m', ...
%!          'test_numbers.m', 'test_scalars.m', 'test_regressions.m'};
%! call = sprintf('addpath(''%s''); exit(run_tests(''%s'', {%s}, ''oct''))', here, build, ...
%!                strjoin(strcat('''', files, ''''), ', '));
%! counts = [2 3 8];
%! logs = arrayfun(@(n) [tempname() '.log'], counts, 'UniformOutput', false);
%! unwind_protect
%!   jobs = arrayfun(@(k) sprintf('VARKEL_THREADS=%d VARKEL_SPLIT_ALL=1 octave-cli --no-gui --quiet --norc --no-history --eval "%s" > %s 2>&1', ...
%!                                counts(k), call, logs{k}), 1:numel(counts), 'UniformOutput', false);
%!   system([strjoin(jobs, ' & ') ' & wait']);
%!   for k = 1:numel(counts)
%!     out = fileread(logs{k});
%!     assert(! isempty(regexp(out, '\n\d+ passed, 0 failed\n$', 'once')), '%d threads:\n%s', counts(k), out);
%!   end
%! unwind_protect_cleanup
%!   cellfun(@(f) unlink(f), logs(cellfun(@(f) exist(f, 'file') == 2, logs)));
%! end_unwind_protect

## Out of memory in the threads of a decode is an error, the one that the
## interpreter gives for its own values, or the module's for its tokens,
## and the session goes on; each of three interpreters decodes a 60 MB text
## on 8 threads within a bound of its address space, at least one of them
## too tight.
%!test
%! if ~native() || ! isempty(getenv('LD_PRELOAD'))
%!   return;
%! end
%! folder = fileparts(which('varkel'));
%! script = [tempname() '.m'];
%! fid = fopen(script, 'w');
%! fprintf(fid, '%s\n', ['addpath(''' folder ''');'], ...
%!         'r = ''{"id":%d,"name":"item%d","pos":[%d.5,2],"tags":["a","b"]},'';', ...
%!         't = sprintf(r, repmat(1:9e5, 3, 1)); t = [''['' t(1:end - 1) '']''];', ...
%!         'try, v = varkel(t, ''Threads'', 8); printf(''value %s\n'', mat2str(size(v))); clear v', ...
%!         'catch e, printf(''error %s\n'', e.message); end', ...
%!         'printf(''after %s\n'', mat2str(varkel(''[1, 2]'')));');
%! fclose(fid);
%! unwind_protect
%!   errors = 0;
%!   for mb = [1000 1300 4000]
%!     [~, out] = system(sprintf('ulimit -v %d && octave-cli --no-gui --quiet --norc --no-history "%s" 2>&1', mb * 1024, script));
%!     outcome = regexp(out, '(value|error) ([^\n]*)\nafter \[1;2\]\n$', 'tokens', 'once');
%!     assert(numel(outcome) == 2, '%d MB: %s', mb, out);
%!     if strcmp(outcome{1}, 'error')
%!       errors += 1;
%!       assert(any(strcmp(outcome{2}, {'out of memory or dimension too large for Octave''s index type', ...
%!                                      'varkel: mxRealloc()', 'varkel: mxArrayToString()'})), '%d MB: %s', mb, out);
%!     else
%!       assert(outcome{2}, '[900000 1]');
%!     end
%!   end
%!   assert(errors >= 1, 'no bound was too tight');
%! unwind_protect_cleanup
%!   unlink(script);
%! end_unwind_protect

## `clear varkel` between parallel decodes ends the module's threads, and
## the next decode starts them again.
%!test
%! if ~native()
%!   return;
%! end
%! t = ['[' strjoin(repmat({'{"a": [1, 2], "b": "x"}'}, 1, 50), ', ') ']'];
%! v = varkel(t, 'Threads', 4);
%! clear varkel
%! assert(varkel(t, 'Threads', 4), v);
%! clear varkel
%! assert(varkel(t), v);
