// Conversion of one selected packed line into its compact and full line records. A pure
// function of the record, the species index and the run's constants.
#pragma once

#include <cstdint>

#include "files/line_records.h"
#include "run/value_tables.h"

namespace linex {

// WLSTEP: the natural-log step of the IWL scale, the 64-bit ln(1.0 + 1.0/2000000.0).
inline constexpr double kWlstep = 4.999998750699306e-7;

struct ConversionConstants {
  std::int32_t igrid0 = 0;  // grid index of the first output grid point at or above WLBEG
  std::int32_t ifvac = 0;   // 0: output wavelengths in air; otherwise vacuum
  double ratiolg = 0.0;     // natural-log step of the output wavelength grid
};

// SPCODE of species index `ispx`: float(q + 1) + float(r - 1) * 0.01f in 32-bit arithmetic, with
// q = ispx div 6 and r = ispx mod 6. Slots 1..5 of element Z give Z + 0.00 .. Z + 0.04; slot 6
// gives Z + 1 - 0.01.
float species_code(std::int32_t ispx);

// Converts `line`, whose species index `ispx` (>= 1) the caller has already looked up, into the
// CLINE values and the per-line LINDAT fields.
void convert_line(const PackedLine& line, std::int32_t ispx, const ConversionConstants& run,
                  const Tablog& tablog, CompactLine& compact, FullLineArea::Line& full);

}  // namespace linex
