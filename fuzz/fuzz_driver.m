function fuzz_driver(batch, reference, failing)
  % Decodes every text of the length-prefixed BATCH file with varkel (the
  % Octave-native function), with varkel_mex (the MEX module, under a name
  % of its own) and, when REFERENCE is true, with varkel_reference too; when
  % FAILING names an interpreter function ("str2double", "cell2mat",
  % "permute"), that function fails throughout, which takes the modules down
  % their error paths with values half built. Prints "K" before text K, so
  % that a watcher knows which text a crash or a hang belongs to,
  % "t SECONDS" for the longer of the two modules' decodes of each text,
  % "F K KIND DETAIL" for a text whose outcome is not a value or one of the
  % module's own errors, or differs between the modules (KIND: error,
  % printed, differs), "= OUTCOME" after each text (the error or "value",
  % and the notices printed), and "done N" at the end. Values are compared
  % for texts up to 16 KB; longer ones, the deep nesting, by outcome and
  % printed text alone, as walking 10,000 levels in the interpreter takes
  % seconds.
  fid = fopen(batch, 'r');
  data = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  if nargin > 2 && ~isempty(failing)
    % varkel asks the interpreter for less than the reference does (no
    % str2double for plain numbers, no cell2mat for what it joins itself),
    % so with a failing function the two modules are compared with each
    % other only.
    with_failing(failing, @() decode_all(data, false));
  else
    decode_all(data, reference);
  end
end

function decode_all(data, reference)
  known = {'Not enough input arguments.', 'Too many input arguments.', ...
           'Input must be a string.', 'mxArrayToString()', 'Empty JSON.', ...
           'mxMalloc()', 'mxRealloc()', 'Invalid or incomplete JSON.', ...
           'Unknown JSON parsing error.', 'JSON text too long.', ...
           'JSON nesting too deep.', 'Conversion from string to double failed.', ...
           'mxAddField()', 'Call to permute() failed.'};
  notices = {sprintf('warning: Duplicate key.\n'), 'Unexpected backslash escape.', ...
             sprintf('Call to cell2mat() failed.\n')};
  pos = 1;
  k = 0;
  while pos + 3 <= numel(data)
    n = double(typecast(data(pos:pos + 3), 'uint32'));
    text = char(data(pos + 4:pos + 3 + n));
    pos += 4 + n;
    k += 1;
    printf('%d\n', k);
    fflush(stdout);
    start = tic();
    [v, printed, err] = decode(text);
    took = toc(start);
    outcome = outcome_of(err);
    rest = printed;
    for j = 1:numel(notices)
      rest = strrep(rest, notices{j}, '');
    end
    start = tic();
    [mv, mprinted, merr] = decode(text, 'varkel_mex');
    printf('t %.6f\n', max(took, toc(start)));
    compare = numel(text) <= 16384;
    if ~isempty(err) && ~any(strcmp(err, known))
      fault(k, 'error', err);
    elseif ~isempty(rest)
      fault(k, 'printed', rest);
    elseif ~strcmp(err, merr) || ~strcmp(printed, mprinted) || (compare && ~same_value(v, mv))
      fault(k, 'differs', sprintf('varkel: %s / varkel_mex: %s', outcome, outcome_of(merr)));
    elseif reference
      [rv, rprinted, rerr] = decode(text, 'varkel_reference');
      if ~strcmp(err, rerr) || ~strcmp(printed, rprinted) || (compare && ~same_value(v, rv))
        fault(k, 'differs', sprintf('varkel: %s / reference: %s', outcome, outcome_of(rerr)));
      end
    end
    for j = 1:numel(notices)
      if ~isempty(strfind(printed, notices{j}))
        outcome = [outcome ' + ' strtrim(notices{j})];
      end
    end
    printf('= %s\n', outcome);
  end
  printf('done %d\n', k);
end

function fault(k, kind, detail)
  printf('F %d %s %s\n', k, kind, regexprep(detail, '[\r\n]+', ' '));
  fflush(stdout);
end

function s = outcome_of(err)
  s = err;
  if isempty(s)
    s = 'value';
  end
end

% Equal class, size, complexity and contents, also for nested cells and
% structures (field order included); nesting goes to the depth bound, so the
% walk keeps its own stack instead of recursing.
function ok = same_value(a, b)
  stack = {a, b};
  while ~isempty(stack)
    a = stack{end - 1};
    b = stack{end};
    stack(end - 1:end) = [];
    if ~strcmp(class(a), class(b)) || ~isequal(size(a), size(b)) || iscomplex(a) ~= iscomplex(b)
      ok = false;
      return;
    end
    if iscell(a)
      stack = [stack, reshape([a(:)'; b(:)'], 1, [])];
    elseif isstruct(a)
      if ~isequal(fieldnames(a), fieldnames(b))
        ok = false;
        return;
      end
      ca = struct2cell(a);
      cb = struct2cell(b);
      stack = [stack, reshape([ca(:)'; cb(:)'], 1, [])];
    elseif ~isequaln(a, b)
      ok = false;
      return;
    end
  end
  ok = true;
end
