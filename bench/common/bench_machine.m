function bench_machine()
  % Prints the line that says on what machine and interpreter the figures
  % below it were measured, and how busy the machine was.
  cpu = regexp(fileread('/proc/cpuinfo'), 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
  mem = regexp(fileread('/proc/meminfo'), 'MemTotal:\s*(\d+)', 'tokens', 'once');
  load = strsplit(fileread('/proc/loadavg'));
  printf('machine: %s, %d cores, %.1f GiB; GNU Octave %s; load average %s\n', strtrim(cpu{1}), ...
         nproc(), str2double(mem{1}) / 2^20, version(), load{1});
end
