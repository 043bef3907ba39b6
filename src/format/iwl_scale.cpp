#include "format/iwl_scale.h"

namespace linex {

bool find_iwl(double vacuum_nm, std::int32_t& iwl, double& packed_nm) {
  if (!(vacuum_nm > 0.0) || !std::isfinite(vacuum_nm)) return false;
  // ln of any positive finite double lies within +-745, so the estimate is far inside int32.
  // It is the nearest IWL or next to it; the wavelength on the far side of the estimate's own
  // cannot be nearer than it.
  const auto centre = static_cast<std::int32_t>(std::round(std::log(vacuum_nm) / kWlstep));
  const double at_centre = vacuum_nm_of_iwl(centre);
  // Well inside half a step (2.5e-7 relative) of the estimate's own wavelength, no other can be
  // nearer: the rounding errors of these few operations are some 1e-16.
  if (std::fabs(vacuum_nm - at_centre) < 0.45 * kWlstep * at_centre) {
    packed_nm = at_centre;
    iwl = centre;
    return true;
  }
  const std::int32_t other = vacuum_nm >= at_centre ? centre + 1 : centre - 1;
  const double at_other = vacuum_nm_of_iwl(other);
  const double d_centre = std::fabs(at_centre - vacuum_nm);
  const double d_other = std::fabs(at_other - vacuum_nm);
  // Ties go to the smaller IWL.
  const bool take_other = other > centre ? d_other < d_centre : d_other <= d_centre;
  packed_nm = take_other ? at_other : at_centre;
  iwl = take_other ? other : centre;
  return true;
}

}  // namespace linex
