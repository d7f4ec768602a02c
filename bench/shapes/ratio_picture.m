function ratio_picture(rows, file)
  % Draws the ratio of each row of run_shapes, varkel's time over
  % jsondecode's, into the SVG file FILE: one column a family of shapes
  % (the shape name's prefix), one marker a shape and size in it, the sizes
  % side by side, on a log scale with a line at 1. The gnuplot toolkit
  % prints without a display, which octave-cli has none of, and writes SVG
  % without Ghostscript.
  warning('off', 'Octave:gnuplot-graphics', 'local');
  warning('off', 'print:nogs', 'local');
  graphics_toolkit('gnuplot');
  names = {rows.shape};
  families = unique(strtok(names, '-'), 'stable');
  [~, column] = ismember(strtok(names, '-'), families);
  % Each family's column holds the sizes side by side, and the shapes of
  % one size spread a little within theirs, so that equal ratios stay
  % apart: PLACE is a shape's, from -0.5 to 0.5 in its family.
  place = zeros(1, numel(rows));
  for f = 1:numel(families)
    members = unique(names(column == f), 'stable');
    [~, k] = ismember(names(column == f), members);
    place(column == f) = (k - 1) / max(1, numel(members) - 1) - 0.5;
  end
  % The texts of 100 B come twice, the same text over and over and 1000
  % different ones, which are told apart.
  series = {'100B', 'same', '100 B'; '100B', 'lines', '100 B, 1000 texts'; '10kB', '', '10 kB'; ...
            '1MB', '', '1 MB'; '10MB', '', '10 MB'; '20MB', '', '20 MB'};
  markers = 'o^sdvp';
  colors = [0.00 0.45 0.74; 0.30 0.75 0.93; 0.47 0.67 0.19; 0.93 0.69 0.13; 0.85 0.33 0.10; 0.64 0.08 0.18];
  % One font named for every text: gnuplot would print the bold title in
  % a font of no name.
  fig = figure('visible', 'off', 'position', [0 0 1100 520], 'defaultaxesfontname', 'Arial', ...
               'defaulttextfontname', 'Arial');
  unwind_protect
    hold on
    limits = [0.5, numel(families) + 0.5];
    for f = 1.5:numel(families)
      plot([f f], [1e-3 1e3], '-', 'color', [0.85 0.85 0.85]);
    end
    plot(limits, [1 1], 'k-', 'linewidth', 1);
    [shown, marks] = deal([]);
    for s = 1:size(series, 1)
      in = find(strcmp({rows.size}, series{s, 1}) & ~isnan([rows.ratio]));
      if ~isempty(series{s, 2})
        in = in(strcmp({rows(in).calls}, series{s, 2}));
      end
      if isempty(in)
        continue
      end
      shown(end + 1) = s;
      marks(end + 1) = plot(column(in) + (s - 3.5) * 0.13 + place(in) * 0.08, [rows(in).ratio], markers(s), ...
                            'color', colors(s, :), 'markerfacecolor', colors(s, :), 'markersize', 4, ...
                            'linestyle', 'none');
    end
    ratios = [rows.ratio];
    span = [min(ratios(ratios > 0)), max(ratios)];
    span = [min(span(1), 1) / 1.3, max(span(2), 1) * 1.3];
    ticks = [0.01 0.02 0.05 0.1 0.2 0.3 0.5 0.7 1 1.5 2 3 5 10 20 50 100];
    set(gca, 'yscale', 'log', 'xlim', limits, 'ylim', span, 'xtick', 1:numel(families), ...
        'xticklabel', families, 'ytick', ticks, 'yticklabel', arrayfun(@num2str, ticks, 'UniformOutput', false), ...
        'box', 'on');
    legend(marks, series(shown, 3), 'location', 'northeastoutside');
    xlabel('family of shapes (the shape name''s prefix)');
    ylabel('varkel time / jsondecode time, per call');
    title(sprintf('make bench-shapes: varkel beside jsondecode, medians of %d documents; below 1 is faster', ...
                  nnz(~isnan(ratios))));
    print(fig, file, '-dsvg');
  unwind_protect_cleanup
    close(fig);
  end_unwind_protect
end
