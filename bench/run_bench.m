function run_bench(octave)
  % Times varkel beside jsondecode (and varkel_reference on the real
  % documents) in this one process, measures the peak memory of decoding each
  % real document in a fresh OCTAVE process (default octave-cli) under
  % /usr/bin/time, and shows how decode time grows with a document ten times
  % the size. Times are medians over rounds in which the decoders take turns.
  if nargin < 1
    octave = 'octave-cli';
  end
  root = fileparts(fileparts(mfilename('fullpath')));
  data = fullfile(root, '..', 'shared', 'data', 'bench');
  files = dir(fullfile(data, '*.json'));
  if isempty(files)
    error('no documents in %s', data);
  end
  machine();
  vk = @varkel;
  jd = @jsondecode;
  ref = @varkel_reference;
  % the first call of a module loads it
  cellfun(@(f) f('[1]'), {vk, jd, ref}, 'UniformOutput', false);

  printf('\ndecode time, ms (median of the rounds; rounds in brackets)\n');
  printf('%-26s %8s %16s %16s %16s %9s  %s\n', 'document', 'MB', 'varkel', 'jsondecode', ...
         'reference', 'vk/jd', 'varkel gives');
  docs = {};
  for k = 1:numel(files)
    docs(end + 1, :) = {files(k).name, fileread(fullfile(data, files(k).name)), true};
  end
  docs(end + 1, :) = {'1000x1000 numbers', matrix_text(1000), false};
  docs(end + 1, :) = {'100,000 like objects', objects_text(100000), false};
  docs(end + 1, :) = {'100,000 keys', keys_text(100000), false};
  base = zeros(rows(docs), 2);
  for k = 1:rows(docs)
    fns = {vk, jd};
    if docs{k, 3}
      fns{3} = ref;
    end
    [t, n, v] = time_decoders(docs{k, 2}, fns, [7 7 3]);
    base(k, :) = t(1:2);
    cols = arrayfun(@(j) sprintf('%9.1f (%d)', t(j), n(j)), 1:numel(t), 'UniformOutput', false);
    cols(end + 1:3) = {''};
    printf('%-26s %8.1f %16s %16s %16s %9.2f  %s\n', docs{k, 1}, numel(docs{k, 2}) / 2^20, ...
           cols{:}, t(1) / t(2), describe(v));
    clear v
    fflush(stdout);
  end

  printf('\npeak memory of decoding a document alone, MB (max RSS less that of a run\n');
  printf('that only reads the file; median of 3 runs)\n');
  printf('%-26s %8s %10s %10s %9s\n', 'document', 'MB', 'varkel', 'jsondecode', 'vk/jd');
  for k = 1:numel(files)
    file = fullfile(data, files(k).name);
    m = peak_memory(octave, fullfile(root, 'build'), file);
    printf('%-26s %8.1f %10.1f %10.1f %9.2f\n', files(k).name, files(k).bytes / 2^20, m(1), m(2), ...
           m(1) / m(2));
    fflush(stdout);
  end

  printf('\ngrowth of decode time with ten times the document\n');
  printf('%-40s %10s %10s\n', 'documents', 'varkel', 'jsondecode');
  for k = 1:numel(files)
    one = ['[' docs{k, 2} ']'];
    ten = ['[' strjoin(repmat(docs(k, 2), 1, 10), ',') ']'];
    t1 = time_decoders(one, {vk, jd}, [7 7]);
    t10 = time_decoders(ten, {vk, jd}, [7 7]);
    printf('%-40s %10.2f %10.2f\n', ['10 vs 1 copies of ' files(k).name], t10 ./ t1);
    fflush(stdout);
  end
  t1 = time_decoders(keys_text(10000), {vk, jd}, [7 7]);
  printf('%-40s %10.2f %10.2f\n', '100,000 vs 10,000 keys', base(end, :) ./ t1);
end

function machine()
  cpu = regexp(fileread('/proc/cpuinfo'), 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
  mem = regexp(fileread('/proc/meminfo'), 'MemTotal:\s*(\d+)', 'tokens', 'once');
  printf('machine: %s, %d cores, %.1f GiB; GNU Octave %s\n', strtrim(cpu{1}), nproc(), ...
         str2double(mem{1}) / 2^20, version());
end

% Medians in ms of each decoder's times on TEXT, the numbers of runs, and
% the first decoder's value. The decoders take turns, each starting a round
% in turn; decoder j runs ROUNDS(j) times, or fewer once it has taken 10 s on
% this text (at least once).
function [med, n, value] = time_decoders(text, fns, rounds)
  budget = 10;
  times = cell(1, numel(fns));
  for r = 1:max(rounds)
    for j = circshift(1:numel(fns), 1 - r)
      if numel(times{j}) < rounds(j) && (isempty(times{j}) || sum(times{j}) < budget)
        [t, v] = time_once(fns{j}, text);
        times{j}(end + 1) = t;
        if j == 1
          value = v;
        end
        clear v
      end
    end
  end
  med = cellfun(@median, times) * 1000;
  n = cellfun(@numel, times);
end

% The value is released after the clock stops.
function [t, v] = time_once(fn, text)
  start = tic();
  v = fn(text);
  t = toc(start);
end

function s = describe(v)
  s = sprintf('%s %s', strjoin(arrayfun(@num2str, size(v), 'UniformOutput', false), 'x'), class(v));
end

% ROWS arrays of as many random doubles, printed to round-trip.
function text = matrix_text(n)
  rand('twister', 1);
  m = (rand(n) - 0.5) .* 10 .^ floor(rand(n) * 20 - 10);
  lines = cell(1, n);
  for k = 1:n
    lines{k} = sprintf('%.17g,', m(k, :));
    lines{k} = ['[' lines{k}(1:end - 1) ']'];
  end
  text = ['[' strjoin(lines, ',') ']'];
end

function text = objects_text(n)
  id = 1:n;
  text = sprintf('{"id":%d,"name":"x%d","score":%g,"ok":true},{"id":%d,"name":"x%d","score":%g,"ok":false},', ...
                 [id(1:2:end); id(1:2:end); id(1:2:end) / 8; id(2:2:end); id(2:2:end); id(2:2:end) / 8]);
  text = ['[' text(1:end - 1) ']'];
end

function text = keys_text(n)
  text = sprintf('"k%d":%d,', [1:n; mod((1:n) * 7919, 1000)]);
  text = ['{' text(1:end - 1) '}'];
end

% Max RSS in MB, less the baseline's, of decoding FILE with varkel and with
% jsondecode, each in a process of its own.
function mb = peak_memory(octave, build, file)
  read = sprintf('t = fileread(''%s'');', file);
  codes = {read, [read ' v = varkel(t);'], [read ' v = jsondecode(t);']};
  kb = zeros(3, numel(codes));
  for r = 1:3
    for c = 1:numel(codes)
      cmd = sprintf('/usr/bin/time -v %s --no-gui --quiet --eval "addpath(''%s''); %s" 2>&1', ...
                    octave, build, codes{c});
      [~, out] = system(cmd);
      tok = regexp(out, 'Maximum resident set size \(kbytes\): (\d+)', 'tokens', 'once');
      if isempty(tok)
        error('no max RSS from: %s\n%s', cmd, out);
      end
      kb(r, c) = str2double(tok{1});
    end
  end
  kb = median(kb, 1);
  mb = (kb(2:3) - kb(1)) / 1024;
end
