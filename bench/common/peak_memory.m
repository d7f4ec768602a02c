function [mb, kept] = peak_memory(octave, paths, decoders, files, repeats)
  % Peak memory in MB of decoding each of FILES (a cell) with each of
  % DECODERS (a cell of function names or anonymous functions' texts), every
  % decode in an interpreter OCTAVE of its own, with the folders PATHS (a
  % cell) on its path: what the process's resident memory rose to during the
  % decode above what it held before (peak_child). MB(f, d) is the median of
  % REPEATS runs (default 1), NaN where the interpreter gave no figure; KEPT
  % likewise what it still held above that once the value was released.
  % Several interpreters run at a time: each peak is its own process's,
  % whatever the others do.
  if nargin < 5
    repeats = 1;
  end
  here = fileparts(mfilename('fullpath'));
  setup = sprintf('addpath(''%s''); ', paths{:}, here);
  tmp = tempname();
  mkdir(tmp);
  unwind_protect
    jobs = {};
    for r = 1:repeats
      for f = 1:numel(files)
        for d = 1:numel(decoders)
          jobs{end + 1} = sprintf('%speak_child(''%s'', ''%s'', ''%s/%d'')', setup, decoders{d}, ...
                                  files{f}, tmp, numel(jobs) + 1);
        end
      end
    end
    list = fullfile(tmp, 'jobs');
    fid = fopen(list, 'w');
    fprintf(fid, '%s\n', jobs{:});
    fclose(fid);
    cmd = sprintf(['xargs -d ''\\n'' -P %d -n 1 %s --no-gui --quiet --norc --no-history --eval ' ...
                   '< "%s" 2>&1'], min(8, nproc()), octave, list);
    [~, out] = system(cmd);
    kb = NaN(2, numel(jobs));
    for k = 1:numel(jobs)
      fid = fopen(fullfile(tmp, num2str(k)));
      if fid >= 0
        got = fscanf(fid, '%d');
        fclose(fid);
        if numel(got) == 2
          kb(:, k) = got;
        end
      end
    end
  unwind_protect_cleanup
    confirm_recursive_rmdir(false, 'local');
    rmdir(tmp, 's');
  end_unwind_protect
  if any(isnan(kb(1, :)))
    warning('peak_memory: %d of %d decodes gave no figure:\n%s', nnz(isnan(kb(1, :))), columns(kb), out);
  end
  mb = median(reshape(kb(1, :), numel(decoders), numel(files), repeats), 3)' / 1024;
  kept = median(reshape(kb(2, :), numel(decoders), numel(files), repeats), 3)' / 1024;
end
