// Which lines of a plot get a label: the strongest, spread over the axis.
#pragma once

#include <cstddef>
#include <vector>

#include "linex-util/plot/plot_frame.h"
#include "linex-util/plot/plot_input.h"

namespace linex::util {

// px between two labels on the axis: the height of a line of the labels' text, written upwards.
inline constexpr double kLabelSpacing = 12.0;

// The lines (indexes into `lines`) that get a label, at most `max_labels`, no two closer than
// kLabelSpacing on the axis. The frame's width is cut into `max_labels` equal slots; first the
// strongest line (by log gf) of each slot is labelled, as long as it is at least as strong as the
// median of all `lines`, so that lines of equal strength are labelled all along the axis and not
// at one end; then the strongest lines left, strongest first, take the labels still free. So no
// line weaker than the median is labelled while a stronger one that a label would fit beside has
// none. Ties in log gf go to the shorter wavelength.
std::vector<std::size_t> labelled_lines(const std::vector<PlotLine>& lines, const PlotFrame& frame,
                                        std::size_t max_labels);

}  // namespace linex::util
