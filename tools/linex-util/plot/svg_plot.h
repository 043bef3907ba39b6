// The stick spectrum as a self-contained SVG document: log gf against wavelength, one colour per
// element (the same in every plot), the ionisation stage by the stroke (solid neutral, dashed
// first ion, dotted second, ...), a legend of species, axes with ticks, the run's window shaded
// with its 1 nm margins, and labels on the strongest lines.
//
// Up to kMaxLinesDrawnOneByOne lines each line is its own mark with a <title> (species,
// wavelength, log gf) that a browser shows when pointing at it. Above that the plot draws an
// envelope: in each pixel column, for each species, only the strongest line, so the document
// stays small and quick to render whatever the number of lines.
#pragma once

#include <string>
#include <vector>

#include "linex-util/plot/plot_input.h"

namespace linex::util {

std::string render_stick_plot(const PlotInput& input);

// Evenly spaced "nice" tick values (1, 2 or 5 times a power of ten apart) covering lo..hi with
// about `target` intervals, and the number of decimals their labels need.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
};
Ticks nice_ticks(double lo, double hi, int target);

}  // namespace linex::util
