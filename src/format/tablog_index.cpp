#include "format/tablog_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "format/value_tables.h"

namespace linex {

namespace {

// log10 of every defined TABLOG entry, in 64 bits; [0] is unused. Increasing: consecutive
// entries differ by a factor of about 1.0023, far above the float rounding of each entry.
class TablogLog10 {
 public:
  TablogLog10() {
    for (std::uint32_t i = Tablog::kFirstDefined; i <= Tablog::kLastDefined; ++i) {
      values_[i] = std::log10(static_cast<double>(Tablog()[static_cast<std::uint16_t>(i)]));
    }
    low_ = values_[Tablog::kFirstDefined] - (values_[Tablog::kFirstDefined + 1] - values_[Tablog::kFirstDefined]) / 2;
    high_ = values_[Tablog::kLastDefined] + (values_[Tablog::kLastDefined] - values_[Tablog::kLastDefined - 1]) / 2;
  }

  bool nearest(double x, std::uint16_t& index) const {
    if (!std::isfinite(x) || x < low_ || x > high_) return false;
    // Entry i lies within a few 1e-6 of 10^((i - kUnitIndex) / kStepsPerDecade), so the estimate
    // is the nearest index or next to it; the walk settles it against the entries themselves.
    // x lies within half a step of the table, so the sum is positive and far inside the range
    // of size_t, and the conversion (truncating) rounds it.
    const auto estimate = static_cast<std::size_t>(x * Tablog::kStepsPerDecade + (Tablog::kUnitIndex + 0.5));
    std::size_t i = std::clamp(estimate, std::size_t{Tablog::kFirstDefined}, std::size_t{Tablog::kLastDefined});
    while (i > Tablog::kFirstDefined && x - values_[i - 1] < values_[i] - x) --i;
    while (i < Tablog::kLastDefined && !(x - values_[i] < values_[i + 1] - x)) ++i;
    index = static_cast<std::uint16_t>(i);
    return true;
  }

  double log10_of(std::uint16_t i) const { return values_[i]; }

  double low() const { return low_; }
  double high() const { return high_; }

 private:
  std::array<double, Tablog::kLastDefined + 1> values_{};
  double low_ = 0.0;
  double high_ = 0.0;
};

const TablogLog10& tablog_log10_table() {
  static const TablogLog10 table;
  return table;
}

}  // namespace

bool find_tablog_index_for_log10(double x, std::uint16_t& index) { return tablog_log10_table().nearest(x, index); }

bool find_tablog_index(double value, std::uint16_t& index) {
  if (value == 0.0) {
    index = 0;
    return true;
  }
  if (!(value > 0.0) || !std::isfinite(value)) return false;
  return find_tablog_index_for_log10(std::log10(value), index);
}

double tablog_log10(std::uint16_t index) {
  if (index < Tablog::kFirstDefined || index > Tablog::kLastDefined) return 0.0;
  return tablog_log10_table().log10_of(index);
}

double tablog_value(std::uint16_t index) { return static_cast<double>(Tablog()[index]); }

double tablog_low_limit() { return std::pow(10.0, tablog_log10_table().low()); }
double tablog_high_limit() { return std::pow(10.0, tablog_log10_table().high()); }

}  // namespace linex
