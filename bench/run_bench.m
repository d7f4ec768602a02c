function run_bench(octave)
  % Times varkel (the Octave-native function), the MEX module (as
  % varkel_mex) and jsondecode in this one process on the documents of
  % data/bench and on generated ones; measures the peak memory of decoding
  % each real document in a fresh OCTAVE process (default octave-cli) under
  % /usr/bin/time; and shows how decode time grows with a document ten times
  % the size. Times are medians over rounds in which the decoders take
  % turns. Needs build/ (and build/mex/) on the path.
  if nargin < 1
    octave = 'octave-cli';
  end
  root = fileparts(fileparts(mfilename('fullpath')));
  build = fullfile(root, 'build');
  files = dir(fullfile(root, 'data', 'bench', '*.json'));
  machine();
  % The MEX module, under a name of its own beside the Octave-native varkel.
  mex = tempname();
  mkdir(mex);
  copyfile(fullfile(build, 'mex', 'varkel.mex'), fullfile(mex, 'varkel_mex.mex'));
  addpath(mex);
  unwind_protect
    fns = {@varkel, @varkel_mex, @jsondecode};
    cellfun(@(f) f('[1]'), fns, 'UniformOutput', false);  % loads the modules
    docs = cell(0, 2);
    for k = 1:numel(files)
      docs(end + 1, :) = {files(k).name, fileread(fullfile(files(k).folder, files(k).name))};
    end
    docs(end + 1, :) = {'1000x1000 numbers', matrix_text(1000)};
    docs(end + 1, :) = {'100,000 objects with tags', objects_text(100000, true)};
    docs(end + 1, :) = {'100,000 like objects', objects_text(100000, false)};
    docs(end + 1, :) = {'one object of 100,000 keys', keys_text(100000)};

    printf('\ndecode time, ms (median of the rounds; rounds in brackets) and ratios to jsondecode\n');
    printf('%-28s %7s %14s %14s %14s %8s %8s  %s\n', 'document', 'MB', 'varkel', 'MEX module', ...
           'jsondecode', 'varkel', 'MEX', 'varkel gives');
    for k = 1:rows(docs)
      [t, n, v] = time_decoders(docs{k, 2}, fns, [9 5 9]);
      cols = arrayfun(@(j) sprintf('%8.1f (%d)', t(j), n(j)), 1:3, 'UniformOutput', false);
      printf('%-28s %7.1f %14s %14s %14s %8.2f %8.2f  %s\n', docs{k, 1}, numel(docs{k, 2}) / 2^20, ...
             cols{:}, t(1) / t(3), t(2) / t(3), describe(v));
      clear v
      fflush(stdout);
    end

    printf('\npeak memory of decoding a document alone, MB (max RSS less that of a run\n');
    printf('that only reads the file; median of 3 runs)\n');
    printf('%-28s %7s %10s %10s %10s %8s\n', 'document', 'MB', 'varkel', 'MEX module', 'jsondecode', ...
           'varkel');
    for k = 1:numel(files)
      m = peak_memory(octave, build, mex, fullfile(files(k).folder, files(k).name));
      printf('%-28s %7.1f %10.1f %10.1f %10.1f %8.2f\n', files(k).name, files(k).bytes / 2^20, m, ...
             m(1) / m(3));
      fflush(stdout);
    end

    printf('\ngrowth of decode time with ten times the document\n');
    printf('%-40s %10s %10s %10s\n', 'documents', 'varkel', 'MEX module', 'jsondecode');
    for k = 1:numel(files)
      one = ['[' docs{k, 2} ']'];
      ten = ['[' strjoin(repmat(docs(k, 2), 1, 10), ',') ']'];
      t1 = time_decoders(one, fns, [9 5 9]);
      t10 = time_decoders(ten, fns, [9 5 9]);
      printf('%-40s %10.2f %10.2f %10.2f\n', ['10 vs 1 copies of ' files(k).name], t10 ./ t1);
      fflush(stdout);
    end
    t1 = time_decoders(keys_text(10000), fns, [9 5 9]);
    t10 = time_decoders(keys_text(100000), fns, [9 5 9]);
    printf('%-40s %10.2f %10.2f %10.2f\n', '100,000 vs 10,000 keys', t10 ./ t1);
  unwind_protect_cleanup
    rmpath(mex);
    delete(fullfile(mex, 'varkel_mex.mex'));
    rmdir(mex);
  end_unwind_protect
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

% N records alike, each with a two-string array when TAGS is true.
function text = objects_text(n, tags)
  id = 1:n;
  record = '{"id":%d,"name":"x%d","score":%g,"ok":%s%s},';
  tail = {'', ',"tags":["a","b"]'}{1 + tags};
  ok = {'true', 'false'}(1 + mod(id, 2));
  parts = [num2cell(id); num2cell(id); num2cell(id / 8); ok; repmat({tail}, 1, n)];
  text = sprintf(record, parts{:});
  text = ['[' text(1:end - 1) ']'];
end

function text = keys_text(n)
  text = sprintf('"k%d":%d,', [1:n; mod((1:n) * 7919, 1000)]);
  text = ['{' text(1:end - 1) '}'];
end

% Max RSS in MB, less the baseline's, of decoding FILE with varkel, the MEX
% module and jsondecode, each in a process of its own.
function mb = peak_memory(octave, build, mex, file)
  read = sprintf('addpath(''%s''); addpath(''%s''); t = fileread(''%s'');', ...
                 fullfile(build, 'mex'), build, file);
  codes = {read, [read ' v = varkel(t);'], ...
           [read sprintf(' addpath(''%s''); v = varkel_mex(t);', mex)], [read ' v = jsondecode(t);']};
  kb = zeros(3, numel(codes));
  for r = 1:3
    for c = 1:numel(codes)
      cmd = sprintf('/usr/bin/time -v %s --no-gui --quiet --norc --no-history --eval "%s" 2>&1', ...
                    octave, codes{c});
      [~, out] = system(cmd);
      tok = regexp(out, 'Maximum resident set size \(kbytes\): (\d+)', 'tokens', 'once');
      if isempty(tok)
        error('no max RSS from: %s\n%s', cmd, out);
      end
      kb(r, c) = str2double(tok{1});
    end
  end
  kb = median(kb, 1);
  mb = (kb(2:end) - kb(1)) / 1024;
end
