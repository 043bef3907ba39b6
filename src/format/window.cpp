/*
 * Converts the window's wavelengths to indices on two logarithmic scales.
 */
#include "format/window.h"

#include <cmath>

#include "format/iwl_scale.h"
#include "format/numeric.h"

namespace linex {

Window compute_window(double wlbeg, double wlend, double ratiolg) {
  Window w;
  w.igrid0 = to_int32(std::log(wlbeg) / ratiolg);
  const double first_point = std::exp(static_cast<double>(w.igrid0) * ratiolg);
  // The conversion can land one point low; mapping the index back through exp detects that.
  if (wlbeg > first_point) w.igrid0 = wrapping_add32(w.igrid0, 1);
  w.iwllo = to_int32(std::log(wlbeg - 1.0) / kWlstep + 0.5);
  w.iwlhi = to_int32(std::log(wlend + 1.0) / kWlstep + 0.5);
  return w;
}

}  // namespace linex
