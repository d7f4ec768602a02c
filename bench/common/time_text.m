function s = time_text(t)
  % A time T in s as the benchmarks' tables print it: in us, ms or s, and
  % '' for NaN.
  if isnan(t)
    s = '';
  elseif t < 1e-3
    s = sprintf('%.1f us', t * 1e6);
  elseif t < 1
    s = sprintf('%.2f ms', t * 1e3);
  else
    s = sprintf('%.3f s', t);
  end
end
