function fuzz_driver(batch, reference, failing, options)
  % Decodes every text of the length-prefixed BATCH file with varkel (the
  % Octave-native function), with varkel_mex (the MEX module, under a name
  % of its own) and, when REFERENCE is true, with varkel_reference too; when
  % FAILING names an interpreter function ("str2double", "cell2mat",
  % "permute"), that function fails throughout, which takes the modules down
  % their error paths with values half built. OPTIONS, when given, names
  % options joined by commas ("Strict,Lines"): each text is then decoded
  % again with them, each true, and checked as without them; under Strict
  % the lenient grammar's errors are faults said with their place, whose
  % byte must lie in the text or just past it and whose line and column
  % must be the byte's, and the verdict (a value, or not) must be Python's
  % json module's as tests/json_valid.py reads it, of the text or with
  % Lines of each line that is not blank, where Python can tell; a text
  % that Strict alone takes decodes as without options. Prints "K" before
  % text K, so that a watcher knows which text a crash or a hang belongs
  % to, "t SECONDS" for the longest of the two modules' decodes of each
  % text, "F K KIND DETAIL" for a text whose outcome is not a value or one
  % of the module's own errors, or differs between the modules (KIND:
  % error, printed, differs; under options also place, json, strict),
  % "= OUTCOME" after each text (the error or "value", and the notices
  % printed), "o OUTCOME" under the options, a strict fault without its
  % place, and "done N" at the end. A DETAIL under options starts with the
  % options in parentheses, and what comes after " | " in it tells more
  % than the fault's signature needs. Values are compared for texts up to
  % 16 KB; longer ones, the deep nesting, by outcome and printed text
  % alone, as walking 10,000 levels in the interpreter takes seconds.
  fid = fopen(batch, 'r');
  data = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  texts = {};
  pos = 1;
  while pos + 3 <= numel(data)
    n = double(typecast(data(pos:pos + 3), 'uint32'));
    texts{end + 1} = char(data(pos + 4:pos + 3 + n));
    pos += 4 + n;
  end
  if nargin < 4
    options = '';
  end
  % Python's verdicts before any function fails: json_valid calls some.
  valid = [];
  if ~isempty(strfind(options, 'Strict'))
    valid = verdicts(texts, ~isempty(strfind(options, 'Lines')));
  end
  if nargin > 2 && ~isempty(failing)
    % varkel asks the interpreter for less than the reference does (no
    % str2double for plain numbers, no cell2mat for what it joins itself),
    % so with a failing function the two modules are compared with each
    % other only.
    with_failing(failing, @() decode_all(texts, false, options, true, valid));
  else
    decode_all(texts, reference, options, false, valid);
  end
end

function decode_all(texts, reference, options, failing, valid)
  known = {'Not enough input arguments.', 'Too many input arguments.', ...
           'Input must be a string.', 'mxArrayToString()', 'Empty JSON.', ...
           'mxMalloc()', 'mxRealloc()', 'Invalid or incomplete JSON.', ...
           'Unknown JSON parsing error.', 'JSON text too long.', ...
           'JSON nesting too deep.', 'Conversion from string to double failed.', ...
           'mxAddField()', 'Call to permute() failed.'};
  notices = {sprintf('warning: Duplicate key.\n'), 'Unexpected backslash escape.', ...
             sprintf('Call to cell2mat() failed.\n')};
  names = strsplit(options, ',');
  names = names(~cellfun(@isempty, names));
  opts = [names; num2cell(true(size(names)))];
  opts = opts(:)';
  strict = any(strcmp(names, 'Strict'));
  lines = any(strcmp(names, 'Lines'));
  for k = 1:numel(texts)
    text = texts{k};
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
    took = max(took, toc(start));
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
    if ~isempty(opts)
      tag = ['(' strjoin(names, ', ') ') '];
      start = tic();
      [ov, oprinted, oerr] = decode(text, '', opts{:});
      took = max(took, toc(start));
      start = tic();
      [omv, omprinted, omerr] = decode(text, 'varkel_mex', opts{:});
      took = max(took, toc(start));
      rest = oprinted;
      for j = 1:numel(notices)
        rest = strrep(rest, notices{j}, '');
      end
      same = true;
      if reference
        [rv, rprinted, rerr] = decode(text, 'varkel_reference', opts{:});
        same = strcmp(oerr, rerr) && strcmp(oprinted, rprinted) && (~compare || same_value(ov, rv));
      end
      place = place_difference(oerr, text);
      verdict = verdict_of(oerr, text);
      if ~isempty(oerr) && ~known_under(oerr, text, strict, known)
        fault(k, 'error', [tag oerr]);
      elseif ~isempty(place)
        fault(k, 'place', [tag 'varkel: not the byte''s place | ' place]);
      elseif ~isempty(rest)
        fault(k, 'printed', [tag 'varkel printed | ' rest]);
      elseif ~strcmp(oerr, omerr) || ~strcmp(oprinted, omprinted) || (compare && ~same_value(ov, omv))
        fault(k, 'differs', sprintf('%svarkel: %s / varkel_mex: %s | %s / %s', tag, kind_of(oerr), ...
                                     kind_of(omerr), oerr, omerr));
      elseif ~same
        fault(k, 'differs', sprintf('%svarkel: %s / reference: %s | %s / %s', tag, kind_of(oerr), ...
                                     kind_of(rerr), oerr, rerr));
      elseif strict && verdict == 1 - valid(k)
        said = {'not JSON', 'JSON'; 'a line not JSON', 'every line JSON'}{1 + lines, 1 + valid(k)};
        fault(k, 'json', sprintf('%sPython: %s, varkel: %s | %s', tag, said, kind_of(oerr), oerr));
      elseif strcmp(options, 'Strict') && ~failing && isempty(oerr) && ...
             (~isempty(err) || ~strcmp(printed, oprinted) || (compare && ~same_value(v, ov)))
        fault(k, 'strict', sprintf('%swithout options: %s, printed alike: %d', tag, outcome_of(err), ...
                                   strcmp(printed, oprinted)));
      end
      printf('o %s%s\n', tag, kind_of(oerr));
    end
    printf('t %.6f\n', took);
  end
  printf('done %d\n', numel(texts));
end

% Whether ERR is an error that a decode of TEXT may end in, under Strict
% when STRICT: there, the lenient grammar's errors are faults said with
% their place, and "Empty JSON." is for the empty text alone.
function ok = known_under(err, text, strict, known)
  if ~strict
    ok = any(strcmp(err, known));
  elseif ~isempty(strict_place(err))
    ok = true;
  elseif strcmp(err, 'Empty JSON.')
    ok = isempty(text);
  else
    ok = any(strcmp(err, setdiff(known, {'Invalid or incomplete JSON.', 'Unknown JSON parsing error.', ...
                                         'JSON nesting too deep.'})));
  end
end

% The line, column and byte of a strict fault, "Invalid JSON at line L,
% column C (byte B): MESSAGE"; [] when ERR is no such fault.
function p = strict_place(err)
  t = regexp(err, '^Invalid JSON at line ([1-9]\d*), column ([1-9]\d*) \(byte ([1-9]\d*)\): .', 'tokens', 'once');
  p = cellfun(@(x) sscanf(x, '%d'), t);
end

% '' when a strict fault's place is one of TEXT: its byte in the text or
% just past its end, on the line after as many LFs as come before it, in
% the column that counts the bytes since the last; else what is wrong.
function d = place_difference(err, text)
  d = '';
  p = strict_place(err);
  if isempty(p)
    return;
  end
  if p(3) > numel(text) + 1
    d = sprintf('byte %d of a text of %d bytes: %s', p(3), numel(text), err);
    return;
  end
  lf = find(text(1:p(3) - 1) == "\n");
  column = p(3) - max([0, lf]);
  if numel(lf) + 1 ~= p(1) || column ~= p(2)
    d = sprintf('byte %d is at line %d, column %d: %s', p(3), numel(lf) + 1, column, err);
  end
end

% A strict decode's verdict: 1 for a value, 0 for a fault of the text,
% NaN for any other error (a limit, a failing function).
function v = verdict_of(err, text)
  if isempty(err)
    v = 1;
  elseif ~isempty(strict_place(err)) || (strcmp(err, 'Empty JSON.') && isempty(text))
    v = 0;
  else
    v = NaN;
  end
end

% Python's verdict on each of TEXTS (json_valid): 1, 0, or NaN where it
% cannot tell; with LINES, on the lines of each text that are not blank: 0
% when one is not JSON or there are none, else NaN when Python cannot tell
% of one.
function valid = verdicts(texts, lines)
  if ~lines
    valid = json_valid(texts);
    return;
  end
  pieces = {};
  owner = [];
  for k = 1:numel(texts)
    % by hand: strsplit takes the text for UTF-8, which it need not be
    at = [0, find(texts{k} == "\n"), numel(texts{k}) + 1];
    for j = 1:numel(at) - 1
      line = texts{k}(at(j) + 1:at(j + 1) - 1);
      if ~all(ismember(line, " \t\r"))
        pieces{end + 1} = line;
        owner(end + 1) = k;
      end
    end
  end
  v = [];
  if ~isempty(pieces)
    v = json_valid(pieces);
  end
  valid = zeros(1, numel(texts));
  for k = 1:numel(texts)
    mine = v(owner == k);
    if ~isempty(mine) && all(mine ~= 0)
      valid(k) = merge(any(isnan(mine)), NaN, 1);
    end
  end
end

% The outcome as the figures count it: a strict fault without its place,
% what it found, and what it quotes of the text, as the in-process target
% counts it.
function s = kind_of(err)
  s = outcome_of(err);
  if ~isempty(strict_place(err))
    s = regexprep(s, '^Invalid JSON at line \d+, column \d+ \(byte \d+\): ', 'Invalid JSON: ');
    s = regexprep(s, ', found .*', ', found ...');
    s = regexprep(s, {'(escape |\()"[^"]*"', '0x[0-9A-F]{2}'}, {'$1".."', '0x..'});
  end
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
