// Conversion of one selected packed line into its compact and full line records. A pure
// function of the record, the species index and the run's constants.
#pragma once

#include <cstdint>

#include "format/line_records.h"
#include "format/value_tables.h"

namespace linex {

struct ConversionConstants {
  std::int32_t igrid0 = 0;  // grid index of the first output grid point at or above WLBEG
  std::int32_t ifvac = 0;   // 0: output wavelengths in air; otherwise vacuum
  double ratiolg = 0.0;     // natural-log step of the output wavelength grid
};

// Converts `line`, whose species index `ispx` (>= 1) the caller has already looked up, into the
// CLINE values and the per-line LINDAT fields.
void convert_line(const PackedLine& line, std::int32_t ispx, const ConversionConstants& run,
                  const Tablog& tablog, CompactLine& compact, FullLineArea::Line& full);

}  // namespace linex
