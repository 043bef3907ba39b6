// From physical values to the indexes of a packed line, and back: the nearest TABLOG index for a
// gf, an energy or a damping value, and the nearest IWL for a vacuum wavelength.
#pragma once

#include <cstdint>
#include <optional>

namespace linex::util {

// The defined part of TABLOG that packing uses; indexes above it exist in the 16-bit fields but
// are never produced.
inline constexpr std::uint16_t kFirstTablogIndex = 1;
inline constexpr std::uint16_t kLastTablogIndex = 32768;

// The TABLOG index (1..32768) whose entry is nearest 10^x, nearness measured on the log scale
// (the table is geometric, one step is a factor of about 1.0023). An exact tie goes to the
// larger index. nullopt when x lies more than half a step below the first entry or above the
// last one, or is not finite.
std::optional<std::uint16_t> nearest_tablog_index_for_log10(double x);

// The same for a value given directly: 0 gives index 0 (the table's zero); a positive value its
// nearest index; a negative or non-finite value, or one outside the table, nullopt.
std::optional<std::uint16_t> nearest_tablog_index(double value);

// log10 of TABLOG entry `index` (1..32768) in 64 bits, and the entry itself; for measuring what
// packing changed.
double tablog_log10(std::uint16_t index);
double tablog_value(std::uint16_t index);

// The smallest and largest values nearest_tablog_index accepts, for messages.
double tablog_low_limit();
double tablog_high_limit();

// The vacuum wavelength in nm that IWL stands for: exp(IWL * WLSTEP), as the run computes it.
double wavelength_of_iwl(std::int32_t iwl);

// The IWL whose wavelength is nearest `vacuum_nm` (ties to the smaller IWL); nullopt for a
// wavelength that is not positive and finite.
std::optional<std::int32_t> nearest_iwl(double vacuum_nm);
// The same, also giving the wavelength of the IWL chosen.
std::optional<std::int32_t> nearest_iwl(double vacuum_nm, double& packed_nm);

}  // namespace linex::util
