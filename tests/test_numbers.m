## The converter's number parser against the standard library's, which
## rounds correctly: the comparison program of tests/numbers (built here when
## missing or stale) on 800,000 texts, many of them a hair from the points
## half-way between two doubles, alone and read as arrays.

%!test
%! root = fileparts(fileparts(which('run_tests')));
%! [status, out] = system(sprintf('env -u LD_PRELOAD make -s -C "%s" -f tests/numbers/numbers.mk build/numbers_compare 2>&1', root));
%! assert(status == 0, 'status %d: %s', status, out);
%! [status, out] = system(sprintf('env -u LD_PRELOAD "%s" 200000 1 2>&1', fullfile(root, 'build', 'numbers_compare')));
%! assert(status == 0, 'status %d: %s', status, out);
%! assert(! isempty(regexp(out, '^numbers_compare: \d+ texts compared alone and in \d+ arrays, 0 differing$', 'once', 'lineanchors')), 'output: %s', out);
