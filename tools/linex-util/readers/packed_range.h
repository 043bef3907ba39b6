// What the packed format can hold, as the readers report a value beyond it: the wavelengths pack
// takes, and the range of the value table.
#pragma once

#include <string>

#include "linex-util/readers/line_sink.h"

namespace linex::util {

// The vacuum wavelengths pack takes, in nm: from 1 nm (the run takes lines from 1 nm below its
// window, so no window reaches shorter ones) to 1 cm (10^7 nm, a wavenumber of 1 cm^-1). Atomic
// lines of a synthesis lie well inside; a value outside is a unit or a typing mistake.
inline constexpr double kShortestWavelengthNm = 1.0;
inline constexpr double kLongestWavelengthNm = 1.0e7;

// What is wrong with `value`, written as `text`, for a message: "log gf 17 is outside the
// table's range -16.3835 .. 16.3845", "wavelength 1e308 is outside the range pack takes, 1 nm ..
// 1e7 nm (vacuum)".
std::string out_of_range_problem(PackedValue value, const std::string& text);

}  // namespace linex::util
