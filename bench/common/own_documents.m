function files = own_documents(patterns)
  % The files that PATTERNS names, a shell glob or several, as in
  % FILES="a.json dir/*.json" of make bench-real and bench-floor.
  files = {};
  for p = strsplit(strtrim(patterns), ' ')
    found = glob(p{1});
    if isempty(found)
      error('FILES=%s: no file matches %s', patterns, p{1});
    end
    files = [files; found];
  end
  files = files';
end
