% Decodes the sample document and shows the JSON beside what it became.
text = fileread(fullfile(fileparts(mfilename('fullpath')), 'station.json'));
printf('JSON text:\n%s\n', text);
v = varkel(text);
printf('varkel(text) gives:\n\n');
disp(v);
printf('\nv.readings (an array of equal-length arrays is a matrix):\n');
disp(v.readings);
printf('v.sensors (an array of like objects is a structure array):\n');
disp(v.sensors);
printf('v.sensors(2).name = "%s"\n', v.sensors(2).name);
