// The run header of a fresh run directory, as `linex-util init` and `linex-util campaign init`
// write it.
#pragma once

#include <cstdint>
#include <vector>

#include "format/run_header.h"

namespace linex::util {

// A header for the window `wlbeg`..`wlend` nm at resolving power `resolution` (RATIO = 1 + 1/R,
// RATIOLG = ln(1 + 1/R)), air (IFVAC 0) or vacuum (IFVAC 1) wavelengths, counting `nlines` lines;
// every other field zero.
RunHeader fresh_header(double wlbeg, double wlend, double resolution, bool vacuum, std::int32_t nlines);

// The header file's bytes: the header's written form framed as one sequential record (2,864 bytes).
std::vector<unsigned char> header_file_bytes(const RunHeader& header);

}  // namespace linex::util
