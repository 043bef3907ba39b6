/*
 * Turns one physical line into a packed record in two stages. First each quantity is looked up in
 * its scale or table, and the first that does not fit ends the call with its name. Only then are
 * the record and the running maxima written, so a refused line leaves no trace in either.
 */
#include "linex-util/pack/line_packer.h"

#include <algorithm>
#include <cmath>

#include "format/iwl_scale.h"
#include "linex-util/common/number_text.h"
#include "format/tablog_index.h"

namespace linex::util {

namespace {

// The relative change from `value` to the table entry `index` stands for, in percent.
double percent_change(double value, std::uint16_t index) {
  // Index 0 reports no change, which also keeps a zero value from being the divisor below.
  if (index == 0) return 0.0;
  return std::fabs(tablog_value(index) - value) / value * 100.0;
}

}  // namespace

std::optional<PackedValue> pack_line(const PhysicalLine& line, std::int32_t species_row, PackedLine& out,
                                     PackingChanges& changes) {
  std::int32_t iwl = 0;
  double packed_nm = 0.0;
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused too.
  if (!(line.vacuum_nm >= kShortestWavelengthNm && line.vacuum_nm <= kLongestWavelengthNm) ||
      !find_iwl(line.vacuum_nm, iwl, packed_nm)) {
    return PackedValue::kWavelength;
  }
  std::uint16_t ixgf = 0;
  if (!find_tablog_index_for_log10(line.loggf, ixgf)) return PackedValue::kLoggf;
  std::uint16_t ixen = 0;
  if (!find_tablog_index(line.lower_energy, ixen)) return PackedValue::kLowerEnergy;
  std::array<std::uint16_t, kDampingValues> ixd{};
  for (std::size_t i = 0; i < kDampingValues; ++i) {
    if (!find_tablog_index(line.damping[i], ixd[i])) {
      // Relies on the three damping enumerators being consecutive: i = 2 gives kDamping1 + 2.
      return static_cast<PackedValue>(static_cast<int>(PackedValue::kDamping1) + static_cast<int>(i));
    }
  }

  out.iwl = iwl;
  out.ispc = ispc_of(species_row, line.selected);
  out.ixgf = ixgf;
  out.ixen = ixen;
  out.ixd1 = ixd[0];
  out.ixd2 = ixd[1];
  out.ixd3 = ixd[2];

  // A line at 500 nm packed as 500.0001 nm counts as 0.2 ppm.
  changes.wavelength_ppm = std::max(changes.wavelength_ppm, std::fabs(packed_nm - line.vacuum_nm) / line.vacuum_nm * 1e6);
  changes.loggf_dex = std::max(changes.loggf_dex, std::fabs(tablog_log10(ixgf) - line.loggf));
  changes.energy_percent = std::max(changes.energy_percent, percent_change(line.lower_energy, ixen));
  for (std::size_t i = 0; i < kDampingValues; ++i) {
    changes.damping_percent = std::max(changes.damping_percent, percent_change(line.damping[i], ixd[i]));
  }
  return std::nullopt;
}

}  // namespace linex::util
