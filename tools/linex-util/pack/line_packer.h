// One line into one packed record: the nearest IWL for the vacuum wavelength, the nearest
// TABLOG index for gf, the lower energy and each damping value, and the species code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/line_records.h"
#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/packed_range.h"

namespace linex::util {

// The largest change that the packed format's steps made to each quantity so far.
struct PackingChanges {
  double wavelength_ppm = 0.0;   // relative, in parts per million
  double loggf_dex = 0.0;        // absolute, in log10
  double energy_percent = 0.0;   // relative
  double damping_percent = 0.0;  // relative, over all three damping values
};

// Packs `line`, whose species has ISPTAB row `species_row`, into `out` and widens `changes` by
// what packing changed. Returns the value that lies outside what the format can hold (the
// wavelength outside kShortestWavelengthNm .. kLongestWavelengthNm); `out` and `changes` are then
// left as they were.
std::optional<PackedValue> pack_line(const PhysicalLine& line, std::int32_t species_row, PackedLine& out,
                                     PackingChanges& changes);

}  // namespace linex::util
