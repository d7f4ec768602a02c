function print_target(value, limit, what, labels)
  % Prints the line of a benchmark's target WHAT: whether every figure of
  % VALUE is within LIMIT (one for all, or one a figure), with the worst
  % case and its label of LABELS (a cell, one a figure). NaN (an error)
  % counts as missed.
  if isempty(value)
    return
  end
  [~, k] = max(value ./ limit);
  over = nnz(~(value <= limit));
  if over
    verdict = sprintf('MISSED on %d of %d', over, numel(value));
  else
    verdict = sprintf('met on %d', numel(value));
  end
  printf('  %-75s %s; worst %.2f: %s\n', what, verdict, value(k), labels{k});
end
