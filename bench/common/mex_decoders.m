function [fns, tmp] = mex_decoders(build)
  % varkel, the MEX module of BUILD as varkel_mex, and jsondecode, each
  % loaded once; the MEX module is copied under its own name into the new
  % folder TMP, on the path, which the caller removes.
  tmp = tempname();
  mkdir(tmp);
  copyfile(fullfile(build, 'mex', 'varkel.mex'), fullfile(tmp, 'varkel_mex.mex'));
  addpath(tmp);
  fns = {@varkel, @varkel_mex, @jsondecode};
  cellfun(@(f) f('[1]'), fns, 'UniformOutput', false);
end
