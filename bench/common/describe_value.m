function s = describe_value(v)
  % "RxC class" of a value, as the benchmarks print what varkel gives.
  s = sprintf('%s %s', strjoin(arrayfun(@num2str, size(v), 'UniformOutput', false), 'x'), class(v));
end
