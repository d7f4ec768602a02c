## The patched tokenizer in src/jsmn, with the structural scan in front of it
## and without, against Debian's jsmn: the comparison program of
## tests/tokenizer (built here when missing or stale) on 20,000 texts of the
## fuzzing generator, the documents of data/ and its own adversarial texts,
## under every schedule of calls, the scan reading each way it can. The
## sanitizer runtimes that a sanitized run preloads are kept from the
## programs started here.

%!test
%! root = fileparts(fileparts(which('run_tests')));
%! data = fullfile(root, 'data');
%! prog = fullfile(root, 'build', 'tokenizer_compare');
%! [status, out] = system(sprintf('env -u LD_PRELOAD make -s -C "%s" -f tests/tokenizer/tokenizer.mk build/tokenizer_compare 2>&1', root));
%! assert(status == 0, 'status %d: %s', status, out);
%! ## Texts whose closing brackets would take Debian's walk more than 1e7
%! ## steps are skipped: near the depth bound, it takes half a second each.
%! real = fileparts(real_documents(){1});
%! cmd = sprintf(['(env -u LD_PRELOAD python3 "%s" - 20000 1 | env -u LD_PRELOAD "%s" ' ...
%!                '--max-walk 1e7 -b - "%s" "%s" "%s") 2>&1'], ...
%!               fullfile(root, 'tests', 'tokenizer', 'batch.py'), prog, ...
%!               fullfile(data, 'bench'), fullfile(data, 'jsonchecker'), real);
%! [status, out] = system(cmd);
%! assert(status == 0, 'status %d: %s', status, out);
%! assert(! isempty(regexp(out, '\(\d+ built-in, \d+ documents, 20000 from batches;.*\), 0 differing$', 'once', 'lineanchors')), 'output: %s', out);
%! ## The structural scan read eight bytes a step, and sixteen, as processors
%! ## without AVX2 have it read.
%! for way = {'sse2', 'portable'}
%!   [status, out] = system(strrep(cmd, sprintf('"%s"', prog), sprintf('VARKEL_SCAN=%s "%s"', way{1}, prog)));
%!   assert(status == 0, '%s: %s', way{1}, out);
%!   assert(! isempty(regexp(out, ', 0 differing$', 'once', 'lineanchors')), '%s: %s', way{1}, out);
%! end

%!test
%! root = fileparts(fileparts(which('run_tests')));
%! [status, out] = system(sprintf('make -s -C "%s" -f tests/tokenizer/tokenizer.mk tokenizer-patch-check 2>&1', root));
%! assert(status == 0, 'status %d: %s', status, out);

## The module under test with the structural scan forced to read the text as
## processors without AVX2 do, eight bytes a step: the differential tests,
## in an interpreter of its own, where the way is chosen as the module loads.
%!test
%! module = fileparts(which('varkel'));
%! here = fileparts(which('run_tests'));
%! reference = fileparts(which('varkel_reference'));
%! octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
%! cmd = sprintf(['VARKEL_SCAN=portable "%s" --no-gui --quiet --norc --no-history --eval ' ...
%!                '"addpath(''%s''); addpath(''%s''); addpath(''%s''); exit(~test(''test_differential.m'', ''quiet''))" 2>&1'], ...
%!               octave, here, reference, module);
%! [status, out] = system(cmd);
%! assert(status == 0, 'status %d: %s', status, out);
