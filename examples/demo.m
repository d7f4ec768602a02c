% Decodes the sample document and shows the JSON beside what it became:
% one line per field with its size, class and value.
1;  % a script that defines its helpers first, not a function file

function s = shape(x)
  s = sprintf('%dx%d %s', rows(x), columns(x), class(x));
end

function s = show(x)
  if ischar(x)
    s = ['"' x '"'];
  elseif iscell(x)
    s = ['{"' strjoin(x', '"; "') '"}'];
  elseif isstruct(x)
    s = ['fields: ' strjoin(fieldnames(x)', ', ')];
  else
    s = mat2str(x);
  end
end

text = fileread(fullfile(fileparts(mfilename('fullpath')), 'station.json'));
printf('JSON text (examples/station.json):\n%s\n', text);
v = varkel(text);
printf('v = varkel(text) gives a %s, one field per key:\n\n', shape(v));
for name = fieldnames(v)'
  x = v.(name{1});
  printf('  %-12s %-12s %s\n', name{1}, shape(x), show(x));
end
printf(['\nThe key "last service" became the field lastService and null became\n' ...
        '[]; the array of equal-length arrays became a matrix and the array of\n' ...
        'like objects a struct array, whose second element is:\n\n']);
printf('v.sensors(2) =\n\n');
disp(v.sensors(2));
