function root = repo_root()
  % The repository's top folder, which holds bench/, data/ and build/.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
end
