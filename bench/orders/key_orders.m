function key_orders(build)
  % Times varkel (BUILD/varkel.oct), the MEX module (BUILD/mex/varkel.mex,
  % as varkel_mex) and jsondecode in this one process on a glTF-like model
  % of 3 MB: 320 animations whose arrays of keys hold objects of the same
  % four keys, the first object in one order and the others in another;
  % and on the same model with one order throughout. Prints the medians in
  % ms, the ratios to jsondecode and what varkel made of the first array of
  % keys. BUILD defaults to build/ beside bench/.
  if nargin < 1
    build = fullfile(repo_root(), 'build');
  end
  addpath(build);
  [fns, tmp] = mex_decoders(build);
  unwind_protect
    printf('%s\n%-30s %6s %9s %9s %9s %7s %7s\n', which('varkel'), 'document', 'MB', 'varkel', 'MEX', ...
           'jsondecode', 'varkel', 'MEX');
    for turned = [false true]
      text = model(turned);
      [t, ~, v] = time_decoders(text, fns, [15 7 15]);
      keys = v.animations(1).keys;
      printf('%-30s %6.2f %9.1f %9.1f %9.1f %7.2f %7.2f  keys: %s of %s\n', ...
             {'keys in one order', 'keys in other orders'}{1 + turned}, numel(text) / 2^20, t, ...
             t(1) / t(3), t(2) / t(3), describe_value(keys), strjoin(fieldnames(keys)', ', '));
    end
  unwind_protect_cleanup
    rmpath(tmp);
    delete(fullfile(tmp, 'varkel_mex.mex'));
    rmdir(tmp);
  end_unwind_protect
end

% Nodes and animations of a model; each animation's keys hold pos, time,
% scl and rot, in that order in its first key and, when TURNED, as rot,
% time, scl, pos in the others.
function text = model(turned)
  rand('twister', 7);
  first = '{"pos": [%.4f, %.4f, %.4f], "time": %.4f, "scl": [%.3f, %.3f, %.3f], "rot": [%.5f, %.5f, %.5f, %.5f]}';
  other = first;
  at = 1:11;  % where the values of pos, time, scl and rot go
  if turned
    other = '{"rot": [%.5f, %.5f, %.5f, %.5f], "time": %.4f, "scl": [%.3f, %.3f, %.3f], "pos": [%.4f, %.4f, %.4f]}';
    at = [8:11 4 5:7 1:3];
  end
  anims = cell(1, 320);
  for a = 1:320
    v = rand(11, 72) * 2 - 1;
    keys = [sprintf(first, v(:, 1)), sprintf([',' other], v(at, 2:end))];
    anims{a} = sprintf('{"name": "bone%d", "node": %d, "interpolation": "LINEAR", "keys": [%s]}', a, a - 1, keys);
  end
  nodes = arrayfun(@(n) sprintf('{"name": "bone%d", "translation": [%.3f, %.3f, %.3f], "children": [%d]}', ...
                                n, rand(1, 3), n + 1), 1:320, 'UniformOutput', false);
  text = sprintf('{"asset": {"version": "2.0", "generator": "key_orders"}, "nodes": [%s], "animations": [%s]}', ...
                 strjoin(nodes, ', '), strjoin(anims, ', '));
end
