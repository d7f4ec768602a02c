## A generated document of BIG_MB megabytes (default 200): an array of
## objects alike, each with two numbers, a string, a boolean and a pair, so
## that the whole converts into one structure array. Prints the time, the
## peak resident memory (VmHWM) and the outcome: a value, or an error that
## says what ran out. Then a text one byte longer than the length bound.
## Run with `make big` (build/ on the path).

1;
function kb = status_kb(field)
  status = fileread('/proc/self/status');
  kb = sscanf(regexp(status, [field ':\s*(\d+)'], 'tokens', 'once'){1}, '%d');
end

mb = str2double(getenv('BIG_MB'));
if isnan(mb)
  mb = 200;
end
record = '{"id":%d,"value":%d.25,"name":"item %d","ok":true,"pair":[%d,-1.5]},';
n = ceil(mb * 2^20 / numel(sprintf(record, 1e5 * [1 1 1 1])));
ids = 1:n;
text = sprintf(record, [ids; ids; ids; ids]);
text = ['[' text(1:end - 1) ']'];
clear ids
printf('document: %.1f MB, %d objects; resident before decoding %.0f MB\n', ...
       numel(text) / 2^20, n, status_kb('VmRSS') / 1024);
fflush(stdout);
tic;
try
  v = varkel(text);
  outcome = sprintf('%s %s', mat2str(size(v)), class(v));
catch e
  outcome = ['error: ' e.message];
end
printf('decoded in %.1f s, peak resident %.0f MB: %s\n', toc, status_kb('VmHWM') / 1024, outcome);
if exist('v', 'var') && isstruct(v)
  assert(v(end).id, n);
  assert(v(end).pair, [n; -1.5]);
end
clear v text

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
printf('text of 2^31 bytes: %s in %.1f s, peak resident %.0f MB\n', outcome, toc, ...
       status_kb('VmHWM') / 1024);
