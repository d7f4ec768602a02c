function valid = json_valid(texts)
  % Whether each of TEXTS is JSON as Python's json module reads it when kept
  % from NaN and Infinity (json_valid.py): 1 or 0, NaN where Python cannot
  % tell.
  here = fileparts(mfilename('fullpath'));
  in = [tempname() '.txt'];
  fid = fopen(in, 'w');
  for k = 1:numel(texts)
    fprintf(fid, '%d\n', numel(texts{k}));
    fwrite(fid, texts{k}, 'char');
  end
  fclose(fid);
  [status, out] = system(sprintf('env -u LD_PRELOAD python3 "%s" < "%s"', fullfile(here, 'json_valid.py'), in));
  delete(in);
  if status ~= 0
    error('json_valid: %s', out);
  end
  lines = strsplit(strtrim(out), "\n");
  valid = str2double(lines);
end
