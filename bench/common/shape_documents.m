function docs = shape_documents(build, shapes, sizes)
  % The documents of bench/common/shapes.py whose shape names match the
  % regular expression SHAPES ('' for all) and whose sizes are among SIZES
  % (a comma-separated list of 100B, 10kB, 1MB, 10MB, 20MB), written to
  % BUILD/shapes/ when missing: a structure array of one document a row,
  % with the fields of the generator's --list.
  here = fileparts(mfilename('fullpath'));
  [status, out] = system(sprintf('python3 "%s" --out "%s" --shapes ''%s'' --sizes ''%s''', ...
                                 fullfile(here, 'shapes.py'), fullfile(build, 'shapes'), shapes, sizes));
  if status ~= 0 || isempty(out)
    error('shape_documents: bench/common/shapes.py failed or chose nothing:\n%s', out);
  end
  docs = cellfun(@(line) strsplit(line, "\t"), strsplit(strtrim(out), "\n"), 'UniformOutput', false);
  docs = cell2struct(vertcat(docs{:}), ...
                     {'shape', 'container', 'kind', 'layout', 'size', 'bytes', 'file', 'expect', 'seq'}, 2);
end
