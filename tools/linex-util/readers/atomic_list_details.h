// What MOOG and Turbospectrum line lists give that the packed format does not hold, counted for
// the summary's notes: van der Waals damping as a factor to Unsold's approximation, and lines of
// single isotopes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "linex-util/readers/line_sink.h"

namespace linex::util {

class AtomicListDetails {
 public:
  // The van der Waals gamma6 (cm^3 s^-1) that the list's damping `value` gives for a line of
  // element `z`, as abo_broadening.h reads it with ABO pairs above 20; 0 (none) for a factor to
  // Unsold's approximation, which is counted.
  double gamma6(double value, std::int32_t z);

  // Counts a line of a single isotope, whose species code is `code`.
  void isotope(std::string_view code);

  // The notes about what was counted.
  void note(LineSink& sink) const;

 private:
  std::size_t factors_ = 0;
  std::size_t isotopes_ = 0;
  std::string first_isotope_;
};

}  // namespace linex::util
