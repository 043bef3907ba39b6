// The marks of a stick spectrum: one vertical stick per line from the wavelength axis up to its
// log gf, and labels naming the strongest lines.
#pragma once

#include <string>
#include <vector>

#include "linex-util/plot/plot_frame.h"
#include "linex-util/plot/plot_input.h"
#include "linex-util/plot/plot_species.h"

namespace linex::util {

// True when the plot draws an envelope rather than every line.
inline bool draws_envelope(std::size_t line_count) { return line_count > kMaxLinesDrawnOneByOne; }

// The <pattern> and <mask> definitions that draw the dashed stages' sticks (for <defs>).
std::string stroke_masks(const PlotFrame& frame);

// The sticks as SVG elements.
//
// Every line on its own (up to kMaxLinesDrawnOneByOne lines): a path with a <title> "Fe II
// 500.1234 nm, log gf -1.234", grouped by species; within each stroke style the species with the
// most lines are drawn first, so the rarer ones stay on top.
//
// The envelope (more lines): for each pixel column of the frame and each species group only the
// strongest line. Every species present in a column shows as a segment of its colour (from the
// top of the next shorter stick up to its own), instead of the last one drawn covering the rest.
std::string stick_marks(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame);

// Labels ("Fe II 500.123") on the lines labelled_lines() chooses, written upwards in the band
// above the frame over their sticks, with a dotted leader down to the stick.
std::string line_labels(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame,
                        std::size_t max_labels);

}  // namespace linex::util
