## The patched tokenizer in src/jsmn against Debian's jsmn: the comparison
## program of tests/tokenizer (built here when missing or stale) on 20,000
## texts of the fuzzing generator, the real documents and its own adversarial
## texts, under every schedule of calls. The sanitizer runtimes that a
## sanitized run preloads are kept from the programs started here.

%!test
%! root = fileparts(fileparts(which('run_tests')));
%! data = fullfile(root, 'data');
%! prog = fullfile(root, 'build', 'tokenizer_compare');
%! [status, out] = system(sprintf('env -u LD_PRELOAD make -s -C "%s" -f tests/tokenizer/tokenizer.mk build/tokenizer_compare 2>&1', root));
%! assert(status == 0, '%s', out);
%! ## Texts whose closing brackets would take Debian's walk more than 1e7
%! ## steps are skipped: near the depth bound, it takes half a second each.
%! cmd = sprintf(['(env -u LD_PRELOAD python3 "%s" - 20000 1 | env -u LD_PRELOAD "%s" ' ...
%!                '--max-walk 1e7 -b - "%s" "%s") 2>&1'], ...
%!               fullfile(root, 'tests', 'tokenizer', 'batch.py'), prog, ...
%!               fullfile(data, 'bench'), fullfile(data, 'jsonchecker'));
%! [status, out] = system(cmd);
%! assert(status == 0, '%s', out);
%! assert(! isempty(regexp(out, '\(\d+ built-in, \d+ documents, 20000 from batches;.*\), 0 differing$', 'once', 'lineanchors')), '%s', out);

%!test
%! root = fileparts(fileparts(which('run_tests')));
%! [status, out] = system(sprintf('make -s -C "%s" -f tests/tokenizer/tokenizer.mk tokenizer-patch-check 2>&1', root));
%! assert(status == 0, '%s', out);
