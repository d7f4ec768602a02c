## A generated document of BIG_MB megabytes (default 160): an array of
## records alike, each with two numbers, a string, a boolean, a pair of
## strings and a pair of numbers, which varkel turns into one structure
## array. Decodes it with the function named by `decoder` (varkel or
## jsondecode; default varkel) and prints the time, the peak resident memory
## (VmHWM) and the outcome: a value, or an error that says what ran out. For
## varkel, then a text one byte longer than the length bound. Run with
## `make big` (build/ and bench/common/, for big_document, on the path),
## which runs each decoder in an interpreter of its own.

1;
function kb = status_kb(field)
  status = fileread('/proc/self/status');
  kb = sscanf(regexp(status, [field ':\s*(\d+)'], 'tokens', 'once'){1}, '%d');
end

if ~exist('decoder', 'var')
  decoder = 'varkel';
end
mb = str2double(getenv('BIG_MB'));
if isnan(mb)
  mb = 160;
end
[text, n] = big_document(mb);
printf('%s: document of %.1f MB, %d records; resident before decoding %.0f MB\n', ...
       decoder, numel(text) / 2^20, n, status_kb('VmRSS') / 1024);
fflush(stdout);
tic;
try
  v = feval(decoder, text);
  outcome = sprintf('%s %s', mat2str(size(v)), class(v));
catch e
  outcome = ['error: ' e.message];
end
printf('%s: decoded in %.1f s, peak resident %.0f MB: %s\n', decoder, toc, ...
       status_kb('VmHWM') / 1024, outcome);
fflush(stdout);
if exist('v', 'var') && isstruct(v)
  assert(v(end).id, n);
  assert(v(end).tags, {'a'; 'b'});
end
clear v text

if strcmp(decoder, 'varkel')
  ## One byte past what the tokenizer's int positions can address.
  text = repmat(' ', 1, 2^31);
  text(end) = '1';
  tic;
  try
    varkel(text);
    outcome = 'a value';
  catch e
    outcome = ['error: ' e.message];
  end
  printf('varkel: text of 2^31 bytes: %s in %.1f s, peak resident %.0f MB\n', outcome, toc, ...
         status_kb('VmHWM') / 1024);
end
