function [med, low] = floor_time(floor_program, file, seconds)
  % The median and minimum time in ms of simdjson's DOM parse of FILE, as
  % FLOOR_PROGRAM (build/bench_floor) measures it in about SECONDS (default
  % 0.5) of parsing.
  if nargin < 3
    seconds = 0.5;
  end
  [status, out] = system(sprintf('"%s" "%s" %g', floor_program, file, seconds));
  got = sscanf(out, '%f');
  if status ~= 0 || numel(got) ~= 3
    error('floor_time: %s on %s: %s', floor_program, file, out);
  end
  med = got(1);
  low = got(2);
end
