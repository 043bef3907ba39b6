#include "linex-util/value_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "run/line_conversion.h"
#include "run/value_tables.h"

namespace linex::util {

namespace {

// log10 of every defined TABLOG entry, in 64 bits; [0] is unused. Increasing: consecutive
// entries differ by a factor of about 1.0023, far above the float rounding of each entry.
class TablogLog10 {
 public:
  TablogLog10() {
    for (std::uint32_t i = kFirstTablogIndex; i <= kLastTablogIndex; ++i) {
      values_[i] = std::log10(static_cast<double>(Tablog()[static_cast<std::uint16_t>(i)]));
    }
    low_ = values_[kFirstTablogIndex] - (values_[kFirstTablogIndex + 1] - values_[kFirstTablogIndex]) / 2;
    high_ = values_[kLastTablogIndex] + (values_[kLastTablogIndex] - values_[kLastTablogIndex - 1]) / 2;
  }

  bool nearest(double x, std::uint16_t& index) const {
    if (!std::isfinite(x) || x < low_ || x > high_) return false;
    // Entry i lies within a few 1e-6 of 10^((i - 16384) / 1000), so the estimate is the nearest
    // index or next to it; the walk settles it against the entries themselves.
    // x lies within half a step of the table, so the sum is positive and far inside the range
    // of size_t, and the conversion (truncating) rounds it.
    const auto estimate = static_cast<std::size_t>(x * 1000.0 + 16384.5);
    std::size_t i = std::clamp(estimate, std::size_t{kFirstTablogIndex}, std::size_t{kLastTablogIndex});
    while (i > kFirstTablogIndex && x - values_[i - 1] < values_[i] - x) --i;
    while (i < kLastTablogIndex && !(x - values_[i] < values_[i + 1] - x)) ++i;
    index = static_cast<std::uint16_t>(i);
    return true;
  }

  double log10_of(std::uint16_t i) const { return values_[i]; }

  double low() const { return low_; }
  double high() const { return high_; }

 private:
  std::array<double, kLastTablogIndex + 1> values_{};
  double low_ = 0.0;
  double high_ = 0.0;
};

const TablogLog10& tablog_log10() {
  static const TablogLog10 table;
  return table;
}

}  // namespace

bool find_tablog_index_for_log10(double x, std::uint16_t& index) { return tablog_log10().nearest(x, index); }

bool find_tablog_index(double value, std::uint16_t& index) {
  if (value == 0.0) {
    index = 0;
    return true;
  }
  if (!(value > 0.0) || !std::isfinite(value)) return false;
  return find_tablog_index_for_log10(std::log10(value), index);
}

double tablog_log10(std::uint16_t index) {
  if (index < kFirstTablogIndex || index > kLastTablogIndex) return 0.0;
  return tablog_log10().log10_of(index);
}

double tablog_value(std::uint16_t index) { return static_cast<double>(Tablog()[index]); }

double tablog_low_limit() { return std::pow(10.0, tablog_log10().low()); }
double tablog_high_limit() { return std::pow(10.0, tablog_log10().high()); }

double wavelength_of_iwl(std::int32_t iwl) { return std::exp(static_cast<double>(iwl) * kWlstep); }

bool find_iwl(double vacuum_nm, std::int32_t& iwl, double& packed_nm) {
  if (!(vacuum_nm > 0.0) || !std::isfinite(vacuum_nm)) return false;
  // ln of any positive finite double lies within +-745, so the estimate is far inside int32.
  // It is the nearest IWL or next to it; the wavelength on the far side of the estimate's own
  // cannot be nearer than it.
  const auto centre = static_cast<std::int32_t>(std::round(std::log(vacuum_nm) / kWlstep));
  const double at_centre = wavelength_of_iwl(centre);
  // Well inside half a step (2.5e-7 relative) of the estimate's own wavelength, no other can be
  // nearer: the rounding errors of these few operations are some 1e-16.
  if (std::fabs(vacuum_nm - at_centre) < 0.45 * kWlstep * at_centre) {
    packed_nm = at_centre;
    iwl = centre;
    return true;
  }
  const std::int32_t other = vacuum_nm >= at_centre ? centre + 1 : centre - 1;
  const double at_other = wavelength_of_iwl(other);
  const double d_centre = std::fabs(at_centre - vacuum_nm);
  const double d_other = std::fabs(at_other - vacuum_nm);
  // Ties go to the smaller IWL.
  const bool take_other = other > centre ? d_other < d_centre : d_other <= d_centre;
  packed_nm = take_other ? at_other : at_centre;
  iwl = take_other ? other : centre;
  return true;
}

}  // namespace linex::util
