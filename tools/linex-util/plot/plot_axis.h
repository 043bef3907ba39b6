// The wavelength axis of a plot, and the lines that lie outside it: they are not drawn in the
// frame but counted in the subtitle and marked by an arrow at the edge they lie beyond.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linex-util/plot/plot_frame.h"
#include "linex-util/plot/plot_input.h"

namespace linex::util {

struct AxisLines {
  double lo_nm = 0.0;  // the axis's ends
  double hi_nm = 1.0;
  std::vector<PlotLine> drawn;  // the lines on the axis, in their order
  std::vector<PlotLine> below;  // outside it, in their order
  std::vector<PlotLine> above;
};

// The axis `axis` asks for, and `lines` (moved from) split by it. The window's band and every
// line (kAll, or kWindow without a window) are padded by 2 % of their span on each side, so that
// the band's edges and the outermost sticks stand clear of the frame; a range given is the axis.
AxisLines split_by_axis(std::vector<PlotLine>&& lines, const std::optional<PlotWindow>& window,
                        const AxisChoice& axis);

// What the subtitle says of the lines outside the axis; "" when there are none:
//   "1 line at 200.07 nm outside the axis"
//   "3 lines outside the axis, 200.07–201.3 nm"
//   "3 lines outside the axis, 2 at 200.07–201.3 nm and 1 at 668.2 nm"
// (wavelengths to 0.001 nm, as the labels give them).
std::string outside_caption(const AxisLines& axis);

// An arrow at each edge beyond which lines lie, pointing out of the frame at the height of the
// strongest of them (kept inside the frame), with their count beside it and, when pointed at,
// the caption of that side.
std::string outside_arrows(const AxisLines& axis, const PlotFrame& frame);

}  // namespace linex::util
