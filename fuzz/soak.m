## Long session: decodes texts that end in each kind of error 10,000 times,
## then citm_catalog.json 10,000 times, all in this one process, and prints
## the growth of the resident memory (VmRSS) after a warm-up for each; the
## module holds nothing between calls, so each must stay under 10 MB.
## Run with `make soak` (build/ and tests/ on the path). SOAK_N, when set,
## replaces the 10,000.

1;
function grew = soak_kind(label, fn, n)
  warm = min(n, max(10, n / 100));
  for k = 1:warm
    call(fn);
  end
  before = rss_mb();
  tic;
  for k = 1:n
    call(fn);
    if mod(k, n / 10) == 0 && n >= 1000
      printf('    %-42s %6d calls  %+7.1f MB\n', label, k, rss_mb() - before);
      fflush(stdout);
    end
  end
  grew = rss_mb() - before;
  printf('%-46s %6d calls in %6.1f s: RSS %+.1f MB (from %.1f MB)\n', label, n, toc, grew, before);
  fflush(stdout);
end

function call(fn)
  try
    fn();
  catch
  end
end

function mb = rss_mb()
  status = fileread('/proc/self/status');
  kb = sscanf(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1}, '%d');
  mb = kb / 1024;
end

n = str2double(getenv('SOAK_N'));
if isnan(n)
  n = 10000;
end
root = fileparts(fileparts(mfilename('fullpath')));
citm = fileread(fullfile(root, 'data', 'bench', 'citm_catalog.json'));
many = ['[' sprintf('%d,', 1:5000) '1'];   % fails after 5001 tokens
deep = repmat('[', 1, 20000);   % fails once the open containers pass the bound
late = ['{"a":{"b":[' repmat('1,', 1, 2000) '2]},"c":"x"'];  % fails after 2005 tokens
worst = 0;
worst = max(worst, soak_kind('Not enough input arguments.', @() varkel(), n));
worst = max(worst, soak_kind('Too many input arguments.', @() varkel('[1]', '[2]'), n));
worst = max(worst, soak_kind('Input must be a string.', @() varkel(42), n));
worst = max(worst, soak_kind('Empty JSON.', @() varkel(' '), n));
worst = max(worst, soak_kind('Invalid or incomplete JSON. (5001 tokens)', @() varkel(many), n));
worst = max(worst, soak_kind('Invalid or incomplete JSON. (2005 tokens)', @() varkel(late), n));
worst = max(worst, soak_kind('Invalid or incomplete JSON. (token shapes)', @() varkel('{"a":1,"b"}'), n));
worst = max(worst, soak_kind('JSON nesting too deep.', @() varkel(deep), n));
## The interpreter is asked only for what varkel does not convert itself:
## NaN goes to str2double, complex numbers to cell2mat and permute.
worst = max(worst, with_failing('str2double', ...
  @() soak_kind('Conversion from string to double failed.', ...
           @() varkel('{"a":"x","b":[true,false],"c":{"d":NaN}}'), n)));
worst = max(worst, with_failing('permute', ...
  @() soak_kind('Call to permute() failed.', @() varkel('{"m":[[1,1i],[3,4]],"s":"x"}'), n)));
warning('off', 'all');
worst = max(worst, with_failing('cell2mat', ...
  @() soak_kind('notices and warnings', @() evalc('varkel(''{"a":1,"a":[[1i],[2]],"b":1\x}'')'), n)));
worst = max(worst, soak_kind('citm_catalog.json', @() varkel(citm), n));
printf('largest growth %.1f MB: %s\n', worst, {'FAIL', 'PASS'}{(worst < 10) + 1});
if worst >= 10
  exit(1);
end
