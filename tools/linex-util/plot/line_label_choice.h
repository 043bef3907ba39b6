// Which lines of a plot get a label, and where each label stands: the strongest lines first.
#pragma once

#include <cstddef>
#include <vector>

#include "linex-util/plot/plot_frame.h"
#include "linex-util/plot/plot_input.h"

namespace linex::util {

// px between two labels on the axis: the height of a line of the labels' text, written upwards.
inline constexpr double kLabelSpacing = 12.0;
// px a label may stand beside its stick, so that lines closer than kLabelSpacing can each have
// one; the leader bends over to it above the frame.
inline constexpr double kMaxLabelShift = kLabelSpacing;

struct LineLabelPlace {
  std::size_t line = 0;  // index into the lines
  double x = 0.0;        // the label's position, px; within kMaxLabelShift of the line's stick
};

// The labels of `lines`, at most `max_labels`, no two closer than kLabelSpacing. The strongest
// lines (by log gf) come first: each is labelled where its label, at its stick or shifted up to
// kMaxLabelShift (the least shift that does), overlaps none placed before it, down to the median
// log gf of `lines`. Labels still free then go to the strongest lines left, weaker than the
// median, in the same way. Among lines of equal log gf the frame's width, cut into `max_labels`
// equal slots, spreads the labels: the first line of each slot comes before the second of any,
// so equal lines are labelled all along the axis and not at one end; within that the shorter
// wavelength first. In the order chosen (strongest first).
std::vector<LineLabelPlace> labelled_lines(const std::vector<PlotLine>& lines, const PlotFrame& frame,
                                           std::size_t max_labels);

}  // namespace linex::util
