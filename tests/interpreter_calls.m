function calls = interpreter_calls(texts, fn)
  % Decodes each of TEXTS with FN (default varkel) while "str2double",
  % "cell2mat" and "permute" are shadowed by functions that note their call
  % and then fail; CALLS{k} lists, in order, the functions that the decode
  % of TEXTS{k} called.
  if nargin < 2
    fn = 'varkel';
  end
  note = @(name) sprintf('global noted_calls; noted_calls{end + 1} = ''%s''; error (''noted'');', name);
  calls = with_failing('str2double', @() with_failing('cell2mat', @() with_failing('permute', ...
                       @() decode_each(texts, fn), note('permute')), note('cell2mat')), note('str2double'));
end

function calls = decode_each(texts, fn)
  global noted_calls
  calls = cell(size(texts));
  for k = 1:numel(texts)
    noted_calls = {};
    decode(texts{k}, fn);
    calls{k} = noted_calls;
  end
  clear -global noted_calls
end
