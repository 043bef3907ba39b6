// The fixed knowledge behind the line conversion: TABLOG (powers of ten addressed by the 16-bit
// indexes of a packed line), ISPTAB (species code -> species index ISPX) and VACAIR (vacuum
// wavelength -> air wavelength).
#pragma once

#include <array>
#include <cstdint>

namespace linex {

// TABLOG: entry I (1..32768) is the 32-bit value nearest 10^x, x = float(I - 16384) * 0.001f as
// a 32-bit product. Index 0 reads as 0.0. Indexes 32769..65535, which the 16-bit fields can hold
// but the defined table does not cover, follow the same formula (their values past the 32-bit
// range are +infinity), so every index reads a defined value.
class Tablog {
 public:
  static constexpr std::size_t kEntries = 65536;

  // Fills every entry; called once per run before the first lookup.
  void fill();

  float operator[](std::uint16_t index) const { return values_[index]; }

 private:
  std::array<float, kEntries> values_{};
};

// One TABLOG entry computed from the formula (index 0 gives 0.0).
float tablog_entry(std::uint32_t index);

// ISPTAB(k): the species index ISPX for k = |ISPC| div 10, or 0 (no species) for a zero entry
// and for every k outside 1..1005.
std::int32_t isptab(std::int32_t k);

// The ISPX a species code selects: 0 when the record is not to be converted (ISPC > 0, or no
// species for |ISPC| div 10).
std::int32_t species_index(std::int16_t ispc);

// Air wavelength in nm for a vacuum wavelength in nm (Edlen's dispersion formula, 64-bit).
double vacair(double vacuum_nm);

}  // namespace linex
