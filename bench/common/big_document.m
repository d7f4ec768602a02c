function [text, n] = big_document(mb)
  % make big's document of about MB megabytes (default 160): an array of N
  % records alike, each with two numbers, a string, a boolean, a pair of
  % strings and a pair of numbers, which varkel turns into one structure
  % array; record k has the id k.
  if nargin < 1
    mb = 160;
  end
  record = '{"id":%d,"name":"item%d","score":%.15g,"ok":true,"tags":["a","b"],"pos":[%.15g,%.15g]},';
  % A thousand records of ids spread over the range, to size the text.
  n = 1e6;
  ids = round(linspace(1, n, 1000));
  n = ceil(mb * 2^20 / (numel(sprintf(record, [ids; ids; ids * 0.37; ids / (n + 1); 1 - ids / (n + 1)])) / 1000));
  ids = 1:n;
  text = sprintf(record, [ids; ids; ids * 0.37; ids / (n + 1); 1 - ids / (n + 1)]);
  text = ['[' text(1:end - 1) ']'];
end
