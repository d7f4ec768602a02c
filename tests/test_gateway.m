## Argument checks, tokenizing, the token array's growth and the depth bound.

%!test
%! cases = {
%!   {},                       'Not enough input arguments.'
%!   {1, 2},                   'Input must be a string.'
%!   {42},                     'Input must be a string.'
%!   {{'[1]'}},                'Input must be a string.'
%!   {true},                   'Input must be a string.'
%!   {''},                     'Empty JSON.'
%!   {char(0)},                'Empty JSON.'
%!   {[char(0) '[1]']},        'Empty JSON.'
%!   {' '},                    'Empty JSON.'
%!   {sprintf(' \t\r\n,:')},   'Empty JSON.'
%!   {['[1' char(0) ']']},     'Invalid or incomplete JSON.'
%!   {'[1, 2'},                'Invalid or incomplete JSON.'
%!   {'"abc'},                 'Invalid or incomplete JSON.'
%!   {'{"a": 1]'},             'Invalid or incomplete JSON.'
%!   {']'},                    'Invalid or incomplete JSON.'
%!   {'1 ['},                  'Invalid or incomplete JSON.'
%!   {'"\x"'},                 'Invalid or incomplete JSON.'
%!   {'"\u12"'},               'Invalid or incomplete JSON.'
%!   {['1' char(200)]},        'Invalid or incomplete JSON.'
%! };
%! for k = 1:rows(cases)
%!   try
%!     varkel(cases{k, 1}{:});
%!     msg = '';
%!   catch e
%!     msg = e.message;
%!   end
%!   assert(msg, ['varkel: ' cases{k, 2}], sprintf('case %d', k));
%! end

## Only the first top-level value counts, whatever follows it.
%!assert (varkel('1 2'), 1)
%!assert (varkel('{"a":1} [2, 3]'), struct('a', 1))
%!assert (varkel('  "s" , null'), 's')

## The value goes to the first output slot whatever the number requested.
%!test
%! varkel('[1, 2]');
%! assert(ans, [1; 2]);
%! [a, b] = deal(varkel('7'), 0);
%! assert(a, 7);

## Texts of 1, 2, 3, 100 and 100,000 tokens: the token array grows from 2
## records by doubling, and the value does not depend on where it grew.
%!test
%! assert(varkel('5'), 5);
%! assert(varkel('[1]'), 1);
%! assert(varkel('[1,2]'), [1; 2]);
%! for n = [99 99999]
%!   text = sprintf('%d,', 1:n);
%!   text = ['[' text(1:end-1) ']'];
%!   assert(varkel(text), (1:n)');
%! end
%! ## objects and nested arrays whose members straddle the enlargements
%! text = '{"a":[1,2],"b":{"c":"d","e":[[1,2],[3,4]]},"f":[{"g":1},{"g":2}],"h":true}';
%! v = varkel(text);
%! assert(v.a, [1; 2]);
%! assert(v.b, struct('c', 'd', 'e', [1 2; 3 4]));
%! assert([v.f.g], [1 2]);
%! assert(v.h, true);

## Nesting up to the bound decodes; one level more is an error, and the
## session goes on.
%!test
%! d = 10000;
%! assert(varkel([repmat('[', 1, d) ']' repmat(']', 1, d - 1)]), NaN);
%! v = varkel([repmat('[', 1, d) '"x"' repmat(']', 1, d)]);
%! assert(iscell(v) && size(v, 1) == 1);
%! v = varkel([repmat('{"a":', 1, d) '1' repmat('}', 1, d)]);
%! assert(isfield(v, 'a'));
%! v = varkel([repmat('[1,', 1, d) '1' repmat(']', 1, d)]);
%! assert(iscell(v) && isequal(v{1}, 1));
%! v = varkel([repmat('["[",', 1, d) '1' repmat(']', 1, d)]);
%! assert(iscell(v) && isequal(v{1}, '['));
%! clear v
%! for text = {[repmat('[', 1, d + 1) repmat(']', 1, d + 1)], ...
%!             [repmat('{"a":', 1, d + 1) '1' repmat('}', 1, d + 1)], ...
%!             [repmat('[', 1, 1e6) repmat(']', 1, 1e6)]}
%!   [~, ~, err] = decode(text{1});
%!   assert(err, 'JSON nesting too deep.');
%! end
%! assert(varkel('[1]'), 1);

## Containers chained by colons nest by the tokenizer's parent links, with
## one of them open at a time: the bound counts that nesting too, which no
## text shorter than 30 KB reaches.
%!test
%! d = 10000;
%! assert(varkel([repmat('[]:', 1, d - 1) '[]']), NaN);
%! [~, ~, err] = decode([repmat('[]:', 1, d) '[]']);
%! assert(err, 'JSON nesting too deep.');

## Each module exports its entry point (the MEX gateway, or the installer
## of the Octave-native function) and the tokenizer's two functions, nothing
## else.
%!test
%! [~, ~, ext] = fileparts(which('varkel'));
%! entry = {'Gvarkel', 'mexFunction'}{1 + strcmp(ext, '.mex')};
%! [status, out] = system(sprintf('nm -D --defined-only "%s"', which('varkel')));
%! assert(status, 0);
%! names = sort(regexp(strtrim(out), '\S+$', 'match', 'lineanchors'));
%! expected = {entry, 'jsmn_init', 'jsmn_parse'};
%! if strcmp(ext, '.mex') && compare_versions(OCTAVE_VERSION, '11.0.0', '>=')
%!   expected{end + 1} = '__octave_mex_soversion__';  # which the MEX loader checks
%! end
%! assert(names, sort(expected));

## The MEX modules reach the interpreter through the MEX interface alone,
## which MATLAB has too: every symbol that they take from the interpreter's
## libraries is a mex* or mx* function. (From Octave 11 on, the MEX
## interface is a library of its own.)
%!function host = host_symbols()
%!  libs = fullfile(__octave_config_info__('octlibdir'), {'liboctinterp.so', 'liboctave.so', 'liboctmex.so'});
%!  libs = libs(cellfun(@(f) exist(f, 'file') > 0, libs));
%!  [status, out] = system(['nm -D --defined-only' sprintf(' "%s"', libs{:})]);
%!  assert(status, 0);
%!  host = regexp(out, '\S+$', 'match', 'lineanchors');
%!endfunction
%!test
%! host = host_symbols();
%! mex = fileparts(which('varkel_reference'));
%! for module = {'varkel.mex', 'varkel_reference.mex'}
%!   [status, out] = system(sprintf('nm -D --undefined-only "%s"', fullfile(mex, module{1})));
%!   assert(status, 0);
%!   taken = intersect(regexprep(regexp(out, '\S+$', 'match', 'lineanchors'), '@.*', ''), host);
%!   assert(numel(taken) > 10);
%!   other = taken(cellfun(@isempty, regexp(taken, '^mexm?|^mx', 'once')));
%!   assert(isempty(other), '%s takes %s', module{1}, strjoin(other, ' '));
%! end

## The Octave-native function takes from the interpreter's libraries only
## what they export: a class whose code a release keeps inside its library
## (its vtable unexported) would leave the module unloadable there. Every
## symbol the module needs that no versioned system library gives is one
## of the interpreter's.
%!test
%! oct = fullfile(fileparts(fileparts(which('varkel_reference'))), 'varkel.oct');
%! [status, out] = system(sprintf('nm -D --undefined-only "%s"', oct));
%! assert(status, 0);
%! needed = regexp(out, '^\s+U (\S+)$', 'tokens', 'lineanchors');
%! needed = [needed{:}];
%! needed = needed(cellfun(@isempty, strfind(needed, '@')));
%! assert(numel(needed) > 10);
%! missing = setdiff(needed, host_symbols());
%! assert(isempty(missing), 'varkel.oct needs %s', strjoin(missing, ' '));
