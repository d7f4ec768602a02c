function differ = real_on_threads(threads)
  % Decodes each document of data/real/ (as real_documents unpacks them) with
  % varkel on THREADS threads and on one, and counts those whose decodes
  % differ: in the value, compared byte for byte as Octave's binary format
  % saves it (class, size, field names in order, every bit of every double),
  % in the printed warnings and notices, or in the error. Prints a line for
  % each such document and one for all of them.
  files = real_documents();
  saved = {[tempname() '.a'], [tempname() '.b']};
  cleanup = onCleanup(@() delete(saved{:}));
  differ = 0;
  for f = files
    text = fileread(f{1});
    [v, printed{1}, err{1}] = decode(text, '', 'Threads', threads);
    save('-binary', saved{1}, 'v');
    [v, printed{2}, err{2}] = decode(text, '', 'Threads', 1);
    save('-binary', saved{2}, 'v');
    clear v
    if ~isequal(fileread(saved{1}), fileread(saved{2})) || ~isequal(printed{:}) || ~isequal(err{:})
      printf('%s: differs on %d threads from one\n', f{1}, threads);
      differ += 1;
    end
  end
  printf('%d of %d documents decode on %d threads as on one\n', numel(files) - differ, numel(files), threads);
end
