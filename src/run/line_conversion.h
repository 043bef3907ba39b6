// Conversion of one selected packed line into its compact and full line records. A pure
// function of the record, the species index and the run's constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/line_records.h"
#include "format/value_tables.h"

namespace linex {

struct ConversionConstants {
  std::int32_t igrid0 = 0;  // grid index of the first output grid point at or above WLBEG
  std::int32_t ifvac = 0;   // 0: output wavelengths in air; otherwise vacuum
  double ratiolg = 0.0;     // natural-log step of the output wavelength grid
};

// Most lines convert_lines() takes at once.
inline constexpr std::size_t kConversionBatch = 8;

// Converts lines[k], whose species index ispx[k] (>= 1) the caller has already looked up, into
// the CLINE values compact[k] and the per-line LINDAT fields full[k], for k < n <=
// kConversionBatch. Each line's values are the same bit for bit whatever the batch holds besides
// it. The lines go through the conversion step by step together, so the processor can overlap the
// long operations (exp, log, the divisions) of independent lines instead of waiting on each
// line's chain of them.
void convert_lines(const PackedLine* lines, const std::int32_t* ispx, std::size_t n, const ConversionConstants& run,
                   const Tablog& tablog, CompactLine* compact, FullLineArea::Line* full);

// One line: a batch of one.
inline void convert_line(const PackedLine& line, std::int32_t ispx, const ConversionConstants& run,
                         const Tablog& tablog, CompactLine& compact, FullLineArea::Line& full) {
  convert_lines(&line, &ispx, 1, run, tablog, &compact, &full);
}

}  // namespace linex
