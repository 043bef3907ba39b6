/*
 * Converts damping values to gamma6 and counts what the packed format cannot carry, so that note()
 * can report it once the list is read.
 */
#include "linex-util/readers/atomic_list_details.h"

#include <optional>

#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/abo_broadening.h"
#include "linex-util/readers/atomic_mass.h"

namespace linex::util {

double AtomicListDetails::gamma6(double value, std::int32_t z) {
  const std::optional<double> g = van_der_waals_gamma6(value, atomic_mass(z), kAboAboveInMoogAndTurbospectrum);
  // With the limit of 20, a value of 2.5 is counted here and packed as 0, while 25.3 is the pair
  // 25 and 0.3.
  if (!g) ++factors_;
  return g.value_or(0.0);
}

void AtomicListDetails::isotope(std::string_view code) {
  // Only the first code is kept, as the example shown in the note.
  if (isotopes_++ == 0) first_isotope_ = excerpt(code);
}

void AtomicListDetails::note(LineSink& sink) const {
  if (factors_ > 0) {
    sink.note("van der Waals damping of " + counted(factors_, "line") +
              " given as a factor to Unsold's approximation (a positive value up to 20) packed as none: the packed "
              "format holds gamma6 itself");
  }
  if (isotopes_ > 0) {
    sink.note(counted(isotopes_, "line") + " of single isotopes (such as " + first_isotope_ +
              ") packed as their element's, with their gf as given: the packed format holds no isotope");
  }
}

}  // namespace linex::util
