function rows = add_memory(rows, big, octave, build, repeats)
  % ROWS with the peak memory of varkel and of jsondecode (mem_varkel,
  % mem_jsondecode, MB, the median of REPEATS runs) for the rows BIG, each
  % decode of its file in an interpreter OCTAVE of its own.
  if isempty(big)
    return
  end
  mb = peak_memory(octave, {fullfile(build, 'mex'), build}, {'varkel', 'jsondecode'}, {rows(big).file}, repeats);
  for j = 1:numel(big)
    rows(big(j)).mem_varkel = mb(j, 1);
    rows(big(j)).mem_jsondecode = mb(j, 2);
  end
end
