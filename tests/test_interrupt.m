## Ctrl-C stops a long decode of the Octave-native function: a child
## interpreter gets SIGINT a third of the way through decoding 30 MB of
## records or 100 MB of numbers (read in runs between the tokenizer's
## stops) on one thread, and 100 MB of records on the threads that the
## module chooses (100 MB of numbers take those threads 70 ms, too short to
## be sure to interrupt). Its prompt comes back with no value left and no
## more memory held than after a finished decode, and after `clear varkel`
## the text decodes whole again. The prompt waits for the values built so
## far to be released, at most the release of the whole value, which on
## threads takes longer than their decode: it comes back within half the
## decode's time and that release, where a decode that went on would take
## two thirds of its time and that release. The MEX module can be
## interrupted only while it calls an interpreter function, which the second
## test does.

%!test
%! [folder, ~, ext] = fileparts(which('varkel'));
%! ## the sanitized module needs its runtimes, which the child would not load
%! if ~strcmp(ext, '.oct') || ~isempty(strfind(getenv('LD_PRELOAD'), 'libasan'))
%!   return;
%! end
%! script = fullfile(fileparts(which('run_tests')), 'interrupt.py');
%! for run = {'VARKEL_THREADS=1', '30'; 'VARKEL_THREADS=1', '100 numbers'; '', '100'}'
%!   [status, out] = system(sprintf('env -u LD_PRELOAD %s python3 "%s" "%s" %s', run{1}, script, folder, run{2}));
%!   assert(status == 0, 'status %d: %s', status, out);
%!   n = str2double(regexp(out, ['decode ([\d.]+) s, release ([\d.]+) s, prompt back ([\d.]+) s.* resident (\d+) MB .* ' ...
%!                               '(\d+) MB .* value left (\d); whole again after clear varkel (\d)'], 'tokens', 'once'));
%!   assert(numel(n) == 7 && n(3) < n(1) / 2 + n(2) && n(5) <= n(4) + 32 && n(6) == 0 && n(7) == 1, 'output: %s', out);
%! end

## Ctrl-C while the module waits for an interpreter function that it called
## stops the decode, in either module: the interrupt is no failure of the
## function, to be trapped and decoded around. The child's str2double, which
## only it reads 1i with, pauses for a minute; SIGINT comes a second in.
%!test
%! folder = fileparts(which('varkel'));
%! if ~isempty(strfind(getenv('LD_PRELOAD'), 'libasan'))
%!   return;
%! end
%! script = fullfile(fileparts(which('run_tests')), 'interrupt.py');
%! [status, out] = system(sprintf('env -u LD_PRELOAD python3 "%s" "%s" call', script, folder));
%! assert(status == 0, 'status %d: %s', status, out);
%! n = str2double(regexp(out, 'prompt back ([\d.]+) s .* value left (\d); str2double built-in (\d)', 'tokens', 'once'));
%! assert(numel(n) == 3 && n(1) < 5 && n(2) == 0 && n(3) == 1, 'output: %s', out);
