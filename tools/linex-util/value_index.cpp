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
      values_[i] = std::log10(static_cast<double>(tablog_entry(i)));
    }
    low_ = values_[kFirstTablogIndex] - (values_[kFirstTablogIndex + 1] - values_[kFirstTablogIndex]) / 2;
    high_ = values_[kLastTablogIndex] + (values_[kLastTablogIndex] - values_[kLastTablogIndex - 1]) / 2;
  }

  std::optional<std::uint16_t> nearest(double x) const {
    if (!std::isfinite(x) || x < low_ || x > high_) return std::nullopt;
    const double* first = values_.data() + kFirstTablogIndex;
    const double* last = values_.data() + kLastTablogIndex + 1;
    const double* above = std::lower_bound(first, last, x);  // first entry >= x
    std::size_t i = static_cast<std::size_t>(above - values_.data());
    if (above == last) {
      i = kLastTablogIndex;
    } else if (i > kFirstTablogIndex && x - values_[i - 1] < values_[i] - x) {
      i -= 1;
    }
    return static_cast<std::uint16_t>(i);
  }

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

std::optional<std::uint16_t> nearest_tablog_index_for_log10(double x) {
  return tablog_log10().nearest(x);
}

std::optional<std::uint16_t> nearest_tablog_index(double value) {
  if (value == 0.0) return std::uint16_t{0};
  if (!(value > 0.0) || !std::isfinite(value)) return std::nullopt;
  return nearest_tablog_index_for_log10(std::log10(value));
}

double tablog_low_limit() { return std::pow(10.0, tablog_log10().low()); }
double tablog_high_limit() { return std::pow(10.0, tablog_log10().high()); }

double wavelength_of_iwl(std::int32_t iwl) { return std::exp(static_cast<double>(iwl) * kWlstep); }

std::optional<std::int32_t> nearest_iwl(double vacuum_nm) {
  if (!(vacuum_nm > 0.0) || !std::isfinite(vacuum_nm)) return std::nullopt;
  // ln of any positive finite double lies within +-745, so the estimate is far inside int32.
  const double estimate = std::round(std::log(vacuum_nm) / kWlstep);
  const auto centre = static_cast<std::int32_t>(estimate);
  std::int32_t best = centre - 1;
  double best_distance = std::fabs(wavelength_of_iwl(best) - vacuum_nm);
  for (const std::int32_t candidate : {centre, centre + 1}) {
    const double distance = std::fabs(wavelength_of_iwl(candidate) - vacuum_nm);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace linex::util
