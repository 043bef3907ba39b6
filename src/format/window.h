// The wavelength window of a run: which IWLs of the line list it takes, and where its output
// grid starts.
#pragma once

#include <cstdint>

namespace linex {

struct Window {
  std::int32_t igrid0 = 0;  // first grid point exp(i * RATIOLG) at or above WLBEG
  std::int32_t iwllo = 0;   // from WLBEG - 1 nm
  std::int32_t iwlhi = 0;   // from WLEND + 1 nm
};

// Computes IGRID0, IWLLO and IWLHI from the header's WLBEG and WLEND (nm) and RATIOLG; no value
// is validated, and every value converts to a defined 32-bit integer (see to_int32).
Window compute_window(double wlbeg, double wlend, double ratiolg);

}  // namespace linex
