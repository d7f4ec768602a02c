function text = keys_text(n)
  % One object of N keys, "k1" to "kN", with small integers.
  text = sprintf('"k%d":%d,', [1:n; mod((1:n) * 7919, 1000)]);
  text = ['{' text(1:end - 1) '}'];
end
