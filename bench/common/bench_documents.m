function docs = bench_documents(root)
  % The documents of make bench: those of ROOT/data/bench and the
  % generated ones, as rows of a cell of name, text and file (the file ''
  % for a generated document).
  files = dir(fullfile(root, 'data', 'bench', '*.json'));
  docs = cell(0, 3);
  for k = 1:numel(files)
    file = fullfile(files(k).folder, files(k).name);
    docs(end + 1, :) = {files(k).name, fileread(file), file};
  end
  rand('twister', 1);
  doubles = (rand(1000) - 0.5) .* 10 .^ floor(rand(1000) * 20 - 10);
  docs(end + 1, :) = {'1000x1000 numbers', rows_text(doubles, '%.17g'), ''};
  docs(end + 1, :) = {'1000x1000 3-decimal numbers', rows_text(rand(1000) * 1000, '%.3f'), ''};
  integers = sprintf('%d,', floor(rand(1, 1e6) * 1e6));
  docs(end + 1, :) = {'1,000,000 integers < 10^6', ['[' integers(1:end - 1) ']'], ''};
  clear doubles integers
  docs(end + 1, :) = {'100,000 objects with tags', objects_text(100000, true), ''};
  docs(end + 1, :) = {'100,000 like objects', objects_text(100000, false), ''};
  docs(end + 1, :) = {'one object of 100,000 keys', keys_text(100000), ''};
end

% The rows of the matrix M as arrays of numbers printed with FORMAT.
function text = rows_text(m, format)
  lines = cell(1, rows(m));
  for k = 1:rows(m)
    lines{k} = sprintf([format ','], m(k, :));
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
