// The IWL scale of the packed line list: an IWL of k stands for the vacuum wavelength
// exp(k * WLSTEP) nm.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace linex {

// WLSTEP: the natural-log step of the IWL scale, the 64-bit ln(1.0 + 1.0/2000000.0) (the
// logarithm of the sum as rounded to 64 bits; the exact ln(1 + 5e-7) differs from the eleventh
// digit on, and every wavelength of the files depends on this value).
inline constexpr double kWlstep = 4.999998750699306e-7;

// Two lines whose IWLs lie this many steps apart or closer (one step, 5e-7) may be one line, by
// the duplicate rule that tells one transition written twice from two (docs/packing.md).
inline constexpr std::int64_t kSameLineIwlSteps = 1;

// The vacuum wavelength in nm that `iwl` stands for, as the run computes it: exp(IWL * WLSTEP)
// in 64 bits.
inline double vacuum_nm_of_iwl(std::int32_t iwl) { return std::exp(static_cast<double>(iwl) * kWlstep); }

// The IWL whose wavelength is nearest `vacuum_nm` (ties to the smaller IWL), and that IWL's own
// wavelength in `packed_nm`. False, with the outputs untouched, for a wavelength that is not
// positive and finite. A flag and outputs rather than an optional: packing calls it once per
// line, where an optional costs a trip through memory.
bool find_iwl(double vacuum_nm, std::int32_t& iwl, double& packed_nm);

inline std::optional<std::int32_t> nearest_iwl(double vacuum_nm) {
  std::int32_t iwl = 0;
  double packed_nm = 0.0;
  if (!find_iwl(vacuum_nm, iwl, packed_nm)) return std::nullopt;
  return iwl;
}

}  // namespace linex
