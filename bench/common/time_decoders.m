function [med, n, value, times] = time_decoders(text, fns, rounds, budget)
  % Medians in ms of each decoder's times on TEXT, the numbers of runs, the
  % first decoder's value and every time in s (a cell, one row a decoder).
  % The decoders take turns, each starting a round in turn; decoder j runs
  % ROUNDS(j) times, or fewer once it has taken BUDGET s (default 10; or
  % BUDGET(j)) on this text (at least once).
  if nargin < 4
    budget = 10;
  end
  times = cell(1, numel(fns));
  for r = 1:max(rounds)
    for j = circshift(1:numel(fns), 1 - r)
      if numel(times{j}) < rounds(j) && (isempty(times{j}) || sum(times{j}) < budget(min(j, end)))
        [t, v] = time_once(fns{j}, text);
        times{j}(end + 1) = t;
        if j == 1
          value = v;
        end
        clear v
        settle_heap();
      end
    end
  end
  med = cellfun(@median, times) * 1000;
  n = cellfun(@numel, times);
end

% The value is released after the clock stops, and so is the previous one
% of the first decoder, which it replaces.
function [t, v] = time_once(fn, text)
  start = tic();
  v = fn(text);
  t = toc(start);
end
