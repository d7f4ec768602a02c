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
