/*
 * Words the message for a value the packed format cannot hold, choosing the limits and their
 * notation by the kind of value; it tests no range itself, so the caller must already know the
 * value is outside.
 */
#include "linex-util/readers/packed_range.h"

#include <cmath>

#include "format/tablog_index.h"
#include "linex-util/common/number_text.h"

namespace linex::util {

std::string out_of_range_problem(PackedValue value, const std::string& text) {
  switch (value) {
    case PackedValue::kWavelength:
      // kShortestWavelengthNm and kLongestWavelengthNm.
      return "wavelength " + text + " is outside the range pack takes, 1 nm .. 1e7 nm (in vacuum; 10 Angstrom .. 1 cm)";
    case PackedValue::kLoggf:
      // The limits are linear, so log10 puts them on the scale of the log gf shown.
      return "log gf " + text + " is outside the table's range " + fixed(std::log10(tablog_low_limit()), 4) +
             " .. " + fixed(std::log10(tablog_high_limit()), 4);
    default:
      return "value " + text + " is outside the table's range " + scientific(tablog_low_limit(), 3) + " .. " +
             scientific(tablog_high_limit(), 3) + " (or 0)";
  }
}

}  // namespace linex::util
