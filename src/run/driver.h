// The run sequence: the whole control flow of one run of the program.
#pragma once

#include <cstdint>

namespace linex {

// The wavelength window of a run on the IWL scale, and the output grid's first index.
struct Window {
  std::int32_t igrid0 = 0;  // first grid point exp(i * RATIOLG) at or above WLBEG
  std::int32_t iwllo = 0;   // from WLBEG - 1 nm
  std::int32_t iwlhi = 0;   // from WLEND + 1 nm
};

// Computes IGRID0, IWLLO and IWLHI from the header values (nm); no value is validated.
Window compute_window(double wlbeg, double wlend, double ratiolg);

// Runs the program: connects the units, reads the header, searches, scans, prints the summary,
// rewrites the header and closes everything. Returns the exit status: 0 when the run completed,
// otherwise the error number of the failure that ended it, after its report has been written
// and every unit closed. This is the one place where a failure is caught. A stop request
// (SIGTERM, SIGINT, SIGHUP) before the header is rewritten ends the process by that signal
// instead, with the line files settled and the header as it was.
int run();

}  // namespace linex
