function files = real_documents(folder)
  % The documents of data/real/, unpacked into FOLDER (default build/real/
  % beside tests/) where a copy is missing or older than its .gz: a cell of
  % their paths, in the order of their names.
  root = fileparts(fileparts(mfilename('fullpath')));
  if nargin < 1
    folder = fullfile(root, 'build', 'real');
  end
  packed = dir(fullfile(root, 'data', 'real', '*.gz'));
  files = cell(1, numel(packed));
  for k = 1:numel(packed)
    files{k} = fullfile(folder, packed(k).name(1:end - 3));
    unpacked = dir(files{k});
    if isempty(unpacked) || unpacked.datenum < packed(k).datenum
      % Through a partial file, so that a copy cut short is never taken for
      % a whole one.
      [status, out] = system(sprintf('mkdir -p "%s" && gzip -dc "%s" > "%s.part" && mv "%s.part" "%s"', folder, ...
                                     fullfile(packed(k).folder, packed(k).name), files{k}, files{k}, files{k}));
      if status ~= 0
        error('real_documents: cannot unpack %s: %s', packed(k).name, out);
      end
    end
  end
end
