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
    // From here on consecutive entries lie kSameEnergyCm1 or more apart: the band around an
    // entry reaches no further than its neighbours.
    steps_beyond_band_ = Tablog::kLastDefined;
    for (std::uint32_t i = Tablog::kFirstDefined + 1; i <= Tablog::kLastDefined; ++i) {
      const auto at = static_cast<std::uint16_t>(i);
      if (Tablog()[at] - Tablog()[static_cast<std::uint16_t>(i - 1)] >= kSameEnergyCm1) {
        steps_beyond_band_ = at;
        break;
      }
    }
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

  // The first defined index whose entry is at least 10^x (kLastDefined + 1 when none is), and the
  // last one whose entry is at most 10^x (0 when none is).
  std::size_t first_at_least(double x) const {
    const auto begin = values_.begin() + Tablog::kFirstDefined;
    return static_cast<std::size_t>(std::lower_bound(begin, values_.end(), x) - values_.begin());
  }
  std::size_t last_at_most(double x) const {
    const auto begin = values_.begin() + Tablog::kFirstDefined;
    return static_cast<std::size_t>(std::upper_bound(begin, values_.end(), x) - values_.begin()) - 1;
  }

  // The first index whose entry lies kSameEnergyCm1 or more above the one before it.
  std::uint16_t steps_beyond_band() const { return steps_beyond_band_; }

  double low() const { return low_; }
  double high() const { return high_; }

 private:
  std::array<double, Tablog::kLastDefined + 1> values_{};
  double low_ = 0.0;
  double high_ = 0.0;
  std::uint16_t steps_beyond_band_ = 0;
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

TablogSpan same_energy_entries(std::uint16_t index) {
  if (index > Tablog::kLastDefined) return {index, index};  // no entry pack makes
  const TablogLog10& table = tablog_log10_table();
  // Above about 435 cm^-1 the neighbours hold the band (the common case, without a search).
  if (index > table.steps_beyond_band()) {
    return {static_cast<std::uint16_t>(index - 1u), std::min<std::uint16_t>(static_cast<std::uint16_t>(index + 1u), Tablog::kLastDefined)};
  }
  const double value = index == 0 ? 0.0 : tablog_value(index);
  const double below = value - kSameEnergyCm1;
  // Index 0, the energy 0, lies in every band that reaches down to 0.
  std::size_t low = below <= 0.0 ? 0 : table.first_at_least(std::log10(below));
  std::size_t high = table.last_at_most(std::log10(value + kSameEnergyCm1));
  low = std::min<std::size_t>(low, index == 0 ? 0 : index - 1u);
  high = std::max<std::size_t>(high, std::min<std::size_t>(index + 1u, Tablog::kLastDefined));
  return {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)};
}

double tablog_value(std::uint16_t index) { return static_cast<double>(Tablog()[index]); }

double tablog_low_limit() { return std::pow(10.0, tablog_log10_table().low()); }
double tablog_high_limit() { return std::pow(10.0, tablog_log10_table().high()); }

}  // namespace linex
