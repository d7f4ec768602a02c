function s = bytes_text(b)
  % A size of B bytes as the benchmarks' tables print it, in B, kB or MB
  % (powers of 2).
  if b < 2^10
    s = sprintf('%d B', b);
  elseif b < 2^20
    s = sprintf('%.1f kB', b / 2^10);
  else
    s = sprintf('%.1f MB', b / 2^20);
  end
end
