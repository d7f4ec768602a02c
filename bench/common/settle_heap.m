function settle_heap()
  % The blocks of a value just released wait in the C heap's lists of small
  % free blocks until the next request of a kilobyte or more merges them
  % all, at a cost of their number: 8 ms for jsondecode's 190,000 blocks of
  % iso_639-3.json, against 4 ms for varkel's 86,000. That cost belongs to
  % the release, and would otherwise be timed with whichever decoder runs
  % next. One request of 32 kB pays it here, untimed.
  block = zeros(1, 4096); %#ok<NASGU>
end
