function v = decode_loop(decoder, texts)
  % Decodes each text of the cell TEXTS in turn with DECODER ('varkel' or
  % 'jsondecode'), called by name as a user's loop over the lines of a file
  % calls it, without the cost of a function handle; returns the last value.
  switch decoder
    case 'varkel'
      for k = 1:numel(texts)
        v = varkel(texts{k});
      end
    case 'jsondecode'
      for k = 1:numel(texts)
        v = jsondecode(texts{k});
      end
    otherwise
      error('decode_loop: no decoder %s', decoder);
  end
end
