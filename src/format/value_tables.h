// The fixed knowledge behind the line conversion: TABLOG (powers of ten addressed by the 16-bit
// indexes of a packed line), ISPTAB (species code -> species index ISPX) and VACAIR (vacuum
// wavelength -> air wavelength).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "format/float_narrowing.h"
#include "format/line_records.h"

namespace linex {

// TABLOG: entry I (1..32768) is the 32-bit value nearest 10^x, x = float(I - 16384) * 0.001f as
// a 32-bit product. Index 0 reads as 0.0. Indexes 32769..65535, which the 16-bit fields can hold
// but the defined table does not cover, follow the same formula (their values past the 32-bit
// range are +infinity), so every index reads a defined value. The entries are constant data that
// the build computes with tablog_entry() (codegen/write_tablog_source.cpp), so a run pays nothing
// for them but the pages it reads. The inverse, from a value to its nearest entry, is
// format/tablog_index.h.
class Tablog {
 public:
  static constexpr std::size_t kEntries = 65536;
  // The defined part of the table, 1..32768; packing produces no other nonzero index.
  static constexpr std::uint16_t kFirstDefined = 1;
  static constexpr std::uint16_t kLastDefined = 32768;
  // The formula's two constants: entry kUnitIndex is 1 (10^0), and each further
  // kStepsPerDecade entries make a factor of ten (one step is 10^0.001, about 1.0023). kLog10Step
  // is one step's exponent as the 32-bit constant the formula multiplies by.
  static constexpr std::int32_t kUnitIndex = 16384;
  static constexpr std::int32_t kStepsPerDecade = 1000;
  static constexpr float kLog10Step = 0.001f;

  float operator[](std::uint16_t index) const;

  // log10 of entry `index`, evaluated in 64 bits and rounded once to 32 bits (loggf_entry()):
  // the log gf of a line, looked up instead of computed per line.
  float log10_of(std::uint16_t index) const;
};

// One TABLOG entry computed from the formula (index 0 gives 0.0). The one definition of the
// table's values: the build-time generator of the constant table calls it too.
inline float tablog_entry(std::uint32_t index) {
  if (index == 0) return 0.0f;
  // The exponent is the 32-bit product with the 32-bit constant 0.001f, not n/1000: the table's
  // values depend on that rounding (most entries would change otherwise).
  const float n = static_cast<float>(static_cast<std::int32_t>(index) - Tablog::kUnitIndex);
  const float x = n * Tablog::kLog10Step;
  return narrow_to_float(std::pow(10.0, static_cast<double>(x)));
}

// The 32-bit value nearest log10 of entry `index` (minus infinity for index 0).
inline float loggf_entry(std::uint32_t index) {
  return static_cast<float>(std::log10(static_cast<double>(tablog_entry(index))));
}

namespace generated {
// The bit patterns of tablog_entry(0) .. tablog_entry(65535) and of loggf_entry(0) ..
// loggf_entry(65535), defined in the source file the build generates.
extern const std::uint32_t kTablogBits[Tablog::kEntries];
extern const std::uint32_t kLoggfBits[Tablog::kEntries];
}  // namespace generated

inline float Tablog::operator[](std::uint16_t index) const {
  return std::bit_cast<float>(generated::kTablogBits[index]);
}

inline float Tablog::log10_of(std::uint16_t index) const {
  return std::bit_cast<float>(generated::kLoggfBits[index]);
}

// ISPTAB's shape: rows 1..1005; the elements 1..99 with six species slots each, so species
// indexes ISPX = 6(Z - 1) + slot run from 1 to 594; rows 1..840 are the places of the elements'
// stages (isptab_place), rows 841..1005 hold special species with no element reading.
inline constexpr std::int32_t kIsptabRows = 1005;
inline constexpr std::int32_t kElements = 99;
inline constexpr std::int32_t kSlotsPerElement = 6;
inline constexpr std::int32_t kLastSpeciesIndex = kElements * kSlotsPerElement;

// The ISPTAB index k of element z (1..99) in ionisation stage `stage` (0 = neutral):
// z(z + 1)/2 + stage for z 1..30, which have a place for every stage 0..z, and
// 496 + 5(z - 31) + stage for z 31..99, which have places for stages 0..4 only. 0 when the
// species has no place (the entry at a place may still be 0: no species index).
constexpr std::int32_t isptab_place(std::int32_t z, std::int32_t stage) {
  if (z < 1 || z > kElements || stage < 0) return 0;
  if (z <= 30) return stage <= z ? z * (z + 1) / 2 + stage : 0;
  return stage <= 4 ? 496 + 5 * (z - 31) + stage : 0;
}

// The last row that is the place of an element's stage (stage 4 of element 99).
inline constexpr std::int32_t kLastElementRow = isptab_place(kElements, 4);
static_assert(kLastElementRow == 840);

namespace detail {
// ISPTAB's entries, [0] and every row without a species 0; built in value_tables.cpp from the
// rules there and checked at compile time.
extern const std::array<std::int32_t, kIsptabRows + 1> kIsptabEntries;
}  // namespace detail

// ISPTAB(k): the species index ISPX of row k, or 0 (no species) for a zero entry and for every
// k outside 1..1005.
inline std::int32_t isptab(std::int32_t k) {
  if (k < 1 || k > kIsptabRows) return 0;
  return detail::kIsptabEntries[static_cast<std::size_t>(k)];
}

// The ISPX a species code ISPC selects: 0 when the record is not to be converted (not selected,
// or no species in its row; see ispc_selected and ispc_species_row). Inline: the scan asks it
// for every record.
inline std::int32_t species_index(std::int16_t ispc) {
  if (!ispc_selected(ispc)) return 0;
  return isptab(ispc_species_row(ispc));
}

// Air wavelength in nm for a vacuum wavelength in nm (Edlen's dispersion formula, 64-bit). Inline,
// so that a caller that divides 1e7 by the same wavelength shares the division.
inline double vacair(double vacuum_nm) {
  const double wavenumber = 1.0e7 / vacuum_nm;  // cm^-1
  const double s = wavenumber * wavenumber;
  const double a = 2406030.0 / (1.3e10 - s);
  const double b = 15997.0 / (3.89e9 - s);
  const double refractive_index = (1.0000834213 + a) + b;
  return vacuum_nm / refractive_index;
}

}  // namespace linex
