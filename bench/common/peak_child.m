function peak_child(decoder, file, result)
  % One interpreter's share of peak_memory: reads FILE, then decodes it with
  % DECODER (a function's name, or an anonymous function's text) and writes
  % to the file RESULT the kB by which the process's peak resident memory
  % during the decode passed its resident memory before it, and the kB by
  % which its resident memory once the value is released still does. The
  % peak is reset to the resident memory right before the decode (Linux's
  % /proc/self/clear_refs), so that neither the interpreter's start nor
  % reading the file counts.
  text = fileread(file);
  % Loading the modules and the code of their common paths is not decoding.
  fn = str2func(decoder);
  fn('[1, "a", {"b": [true, null]}, [[1, 2], [3, 4]], [{"c": 1}, {"c": 2}]]');
  before = status_kb('VmRSS');
  f = fopen('/proc/self/clear_refs', 'w');
  if f < 0 || fprintf(f, '5') ~= 1 || fclose(f) ~= 0
    error('peak_child: cannot reset the peak of resident memory');
  end
  v = fn(text);
  kb = status_kb('VmHWM') - before;
  clear v
  settle_heap();
  kept = status_kb('VmRSS') - before;
  f = fopen(result, 'w');
  fprintf(f, '%d %d\n', kb, kept);
  fclose(f);
end

function kb = status_kb(name)
  kb = str2double(regexp(fileread('/proc/self/status'), [name ':\s*(\d+)'], 'tokens', 'once'){1});
end
