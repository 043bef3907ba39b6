// The inverse of TABLOG (value_tables.h): from a physical value to the index of its nearest
// entry, as packing a line needs it for gf, the lower energy and each damping value. (The inverse
// of the IWL scale, from a wavelength to its nearest IWL, is iwl_scale.h.)
#pragma once

#include <cstdint>
#include <optional>

namespace linex {

// The TABLOG index (1..32768) whose entry is nearest 10^x, nearness measured on the log scale
// (the table is geometric, one step is a factor of about 1.0023). An exact tie goes to the
// larger index. False, with `index` untouched, when x lies more than half a step below the first
// entry or above the last one, or is not finite.
bool find_tablog_index_for_log10(double x, std::uint16_t& index);
inline std::optional<std::uint16_t> nearest_tablog_index_for_log10(double x) {
  std::uint16_t i = 0;
  if (!find_tablog_index_for_log10(x, i)) return std::nullopt;
  return i;
}

// The same for a value given directly: 0 gives index 0 (the table's zero); a positive value its
// nearest index; a negative or non-finite value, or one outside the table, false.
bool find_tablog_index(double value, std::uint16_t& index);
inline std::optional<std::uint16_t> nearest_tablog_index(double value) {
  std::uint16_t i = 0;
  if (!find_tablog_index(value, i)) return std::nullopt;
  return i;
}

// log10 of TABLOG entry `index` (1..32768) in 64 bits (0 for any other index), and the entry
// itself; for measuring what packing changed.
double tablog_log10(std::uint16_t index);
double tablog_value(std::uint16_t index);

// The TABLOG indexes low..high that stand for the same lower-level energy as `index` within what
// writing and packing an energy keep, for telling one transition from two sources: the index
// itself, its neighbours on either side, and every entry within kSameEnergyCm1 of its value (index
// 0, the energy 0, included). The neighbours take in two values less than a step apart, which
// pack to the same entry or adjacent ones; the absolute band takes in energies written in eV with
// four decimals, which round by up to 0.4 cm^-1, more than a step below about 170 cm^-1.
inline constexpr double kSameEnergyCm1 = 1.0;
struct TablogSpan {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
};
TablogSpan same_energy_entries(std::uint16_t index);

// The smallest and largest values nearest_tablog_index accepts, for messages.
double tablog_low_limit();
double tablog_high_limit();

}  // namespace linex
