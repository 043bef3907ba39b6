// One line into one packed record: the nearest IWL for the vacuum wavelength, the nearest
// TABLOG index for gf, the lower energy and each damping value, and the species code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/line_records.h"
#include "linex-util/pack/line_sink.h"

namespace linex::util {

// The vacuum wavelengths pack takes, in nm: from 1 nm (the run takes lines from 1 nm below its
// window, so no window reaches shorter ones) to 1 cm (10^7 nm, a wavenumber of 1 cm^-1). Atomic
// lines of a synthesis lie well inside; a value outside is a unit or a typing mistake.
inline constexpr double kShortestWavelengthNm = 1.0;
inline constexpr double kLongestWavelengthNm = 1.0e7;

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

// What is wrong with `value`, written as `text`, for a message: "log gf 17 is outside the
// table's range -16.3835 .. 16.3845", "wavelength 1e308 is outside the range pack takes, 1 nm ..
// 1e7 nm (vacuum)".
std::string out_of_range_problem(PackedValue value, const std::string& text);

}  // namespace linex::util
