// The marks of a stick spectrum: one vertical stick per line from the wavelength axis up to its
// log gf, or for a crowded window a density of lines per pixel column; and labels naming the
// strongest lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "linex-util/plot/plot_frame.h"
#include "linex-util/plot/plot_input.h"
#include "linex-util/plot/plot_species.h"

namespace linex::util {

// The <pattern> and <mask> definitions that draw the dashed stages' sticks (for <defs>).
std::string stroke_masks(const PlotFrame& frame);

// The sticks as SVG elements: every line a path with a <title> "Fe II 500.1234 nm, log gf
// -1.234", grouped by species; within each stroke style the species with the most lines are drawn
// first, so the rarer ones stay on top.
std::string stick_marks(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame);

// The frame's whole pixel columns (at the document's natural size), at least one.
std::size_t pixel_columns(const PlotFrame& frame);

// A window is crowded when it has more lines than the frame has pixel columns: then sticks stand
// closer than a pixel on average and cover the frame as a wall of colour, and the plot is drawn as
// a density instead.
inline bool crowded(std::size_t lines_on_axis, const PlotFrame& frame) {
  return lines_on_axis > pixel_columns(frame);
}

// The lines of one pixel column: how many, and which is the strongest (index into the lines;
// ties to the shorter wavelength). Meaningless while `lines` is 0.
struct DensityColumn {
  std::size_t lines = 0;
  std::size_t strongest = 0;
};
std::vector<DensityColumn> density_columns(const std::vector<PlotLine>& lines, const PlotFrame& frame);

// The density: one bar per pixel column from the axis up to its number of lines (`counts` is
// the frame whose vertical scale is lines per column), in the colour and stroke of the species of
// its strongest line, with a <title> that gives its lines' count and wavelengths and its
// strongest line.
std::string density_marks(const std::vector<PlotLine>& lines, const std::vector<DensityColumn>& columns,
                          const PlotSpecies& species, const PlotFrame& counts);

// The wavelengths one pixel column spans: "24.8 pm", "0.124 nm".
std::string column_width_text(const PlotFrame& frame);

// Labels ("Fe II 500.123") on the lines labelled_lines() chooses, written upwards in the band
// above the frame at the places it gives, with a dotted leader from the top of the stick
// (`to_sticks`; a density has no sticks, and its leaders start at the frame's top edge).
std::string line_labels(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame,
                        std::size_t max_labels, bool to_sticks);

}  // namespace linex::util
