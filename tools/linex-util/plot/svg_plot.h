// The stick spectrum as a self-contained SVG document: log gf against wavelength, one colour per
// element (the same in every plot, unless two species of the plot would look alike), the
// ionisation stage by the stroke (solid neutral, dashed first ion, dotted second, ...), a legend
// of species, axes with ticks, the run's window shaded with its 1 nm margins, and labels on the
// strongest lines. The wavelength axis spans the band the run takes lines from unless the input
// asks for another (plot_axis.h); lines outside it are counted and marked at its edges.
//
// Each line is its own mark with a <title> (species, wavelength, log gf) that a browser shows when
// pointing at it, unless the window is crowded (more lines than the frame has pixel columns,
// stick_marks.h): then the plot is a density, the number of lines in each pixel column coloured by
// the species of its strongest line, and the document stays small and quick to render whatever
// the number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "linex-util/plot/plot_input.h"

namespace linex::util {

struct StickPlot {
  std::string svg;
  std::size_t drawn = 0;    // lines on the axis
  std::size_t outside = 0;  // lines outside it, counted in the subtitle
  bool density = false;     // drawn as a density: the window is crowded
};
StickPlot render_stick_plot(PlotInput input);

// Evenly spaced "nice" tick values (1, 2 or 5 times a power of ten apart) covering lo..hi with
// about `target` intervals, and the number of decimals their labels need.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
};
Ticks nice_ticks(double lo, double hi, int target);

}  // namespace linex::util
