function adversarial_run(decoder, text_file, canada_file)
  % One interpreter's share of bench/adversarial/adversarial.py: reads
  % TEXT_FILE, times DECODER ('varkel' or 'jsondecode') on it, reports the
  % process's peak resident memory right after, then times the same decoder
  % on CANADA_FILE. With DECODER 'none' it only reads the text and reports
  % the peak: the baseline that the driver subtracts. Lines start with
  % "@adv " for the driver; one that never comes tells it the process died
  % first.
  text = fileread(text_file);
  % Loading the modules is not decoding: every process, the
  % baseline too, has them loaded before its peak counts.
  varkel('[1]');
  jsondecode('[1]');
  if strcmp(decoder, 'none')
    printf('@adv peak_kb %d\n', peak_kb());
    return
  end
  fn = str2func(decoder);

  % Up to 5 runs while they stay short; a slow one runs once.
  times = [];
  while isempty(times) || (numel(times) < 5 && times(1) < 1 && sum(times) < 3)
    [t, v, msg] = time_once(fn, text);
    times(end + 1) = t;
    if isempty(msg)
      outcome = sprintf('%s %s', strjoin(arrayfun(@num2str, size(v), 'UniformOutput', false), 'x'), ...
                        class(v));
    else
      outcome = ['error: ' regexprep(msg, '\s+', ' ')];
    end
    clear v
  end
  printf('@adv outcome %s\n@adv time %.6f %d\n@adv peak_kb %d\n', outcome, median(times), ...
         numel(times), peak_kb());
  fflush(stdout);

  canada = fileread(canada_file);
  t = zeros(1, 5);
  for k = 1:5
    t(k) = time_once(fn, canada);
  end
  printf('@adv canada %.6f\n', median(t));
end

% The value (or the error's message) comes back after the clock stops, so
% that releasing it is not timed.
function [t, v, msg] = time_once(fn, text)
  v = [];
  msg = '';
  start = tic();
  try
    v = fn(text);
  catch err
    msg = err.message;
  end
  t = toc(start);
end

function kb = peak_kb()
  kb = str2double(regexp(fileread('/proc/self/status'), 'VmHWM:\s*(\d+)', 'tokens', 'once'){1});
end
