// The scan: reads the line list forward from IFIRST, converts every selected line of the window
// and appends it to both line files.
#pragma once

#include <cstdint>

#include "files/line_files.h"
#include "files/line_list.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "format/value_tables.h"
#include "run/line_conversion.h"

namespace linex {

struct ScanInputs {
  std::int32_t ifirst = 0;
  std::int32_t nrecs = 0;
  std::int32_t iwlhi = 0;         // inclusive upper IWL bound; there is no lower-bound test
  ConversionConstants constants;  // IGRID0, IFVAC, RATIOLG
};

// Scans records IFIRST..NRECS until the first one whose IWL exceeds IWLHI. Every record with
// ISPC <= 0 and a species is converted: its CLINE and then its LINDAT are appended, then
// `header`'s NLINES grows by one. Returns the
// record counter at the end: the record that stopped the scan, or NRECS + 1 when the list ran
// out (IFIRST when IFIRST > NRECS). A stop request (stop_request.h) is noticed before each
// record and thrown as StopRequested, with every line converted so far queued or written.
std::int64_t scan_lines(const ScanInputs& in, LineList& list, LineFiles& out, const Tablog& tablog,
                        RunHeader& header);

}  // namespace linex
