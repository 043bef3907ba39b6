// What every line list reader hands over: each line in the quantities and units of the packed
// format, or the fact that a line was left out and why.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "format/species.h"

namespace linex::util {

// The packed format's damping values, in this order: D1 the radiative damping gamma (s^-1),
// D2 the Stark gamma4 per electron (s^-1 cm^3), D3 the van der Waals gamma6 per hydrogen atom
// (s^-1 cm^3); the latter two at 10,000 K. 0 means none.
inline constexpr std::size_t kDampingValues = 3;

struct PhysicalLine {
  double vacuum_nm = 0.0;
  Species species;
  double loggf = 0.0;
  double lower_energy = 0.0;  // cm^-1
  std::array<double, kDampingValues> damping{};
  bool selected = true;  // marked for conversion by the run
};

// The values of a line that the packed format holds.
enum class PackedValue { kWavelength, kLoggf, kLowerEnergy, kDamping1, kDamping2, kDamping3 };

// Why a line is not in the packed list.
enum class LeftOutReason {
  kMolecule,          // the packed format knows atoms and their ions only
  kNoSpeciesPlace,    // no place for the species in the species table
  kStageInTenths,     // the same, for a code such as 26.1 (stage 10) that likely meant 26.01
  kNoWavelength,
  kNoLoggf,
  kNoLowerEnergy,
};

// How a list writes its species codes (Z.ss), counted over its lines: a list whose codes all have
// one decimal and read as stages above V likely writes the stage in tenths (26.1 for Fe II).
struct SpeciesCodeCounts {
  std::size_t one_decimal = 0;    // codes written with one digit after the point (26.1, 26.0)
  std::size_t more_decimals = 0;  // with two or more (26.01)
  std::size_t above_v = 0;        // one-decimal codes read as a stage above V (26.1: stage 10)
  std::string first_above_v;      // the first of those, as written
  // Whether every code read so far has a place in the species table when read with the stage in
  // tenths (26.1 Fe II); while so, the codes without a place as read (Z.ss), the first of them as
  // written.
  std::size_t without_place = 0;
  std::string first_without_place;
  bool all_placed_in_tenths = true;
};

class LineSink {
 public:
  virtual ~LineSink() = default;

  // Packs `line`, or leaves it out when its species has no place in the species table. Returns
  // the value that lies outside what the packed format can hold, if any; the line is then not
  // packed, and the reader reports the value as bad input.
  virtual std::optional<PackedValue> add(const PhysicalLine& line) = 0;
  // The value of `line` that lies outside what the packed format can hold, if any, without
  // packing it: for a line a reader holds back (a multiplet total decided at the end of its
  // table), so that a bad value is still named at its own row.
  virtual std::optional<PackedValue> unpackable(const PhysicalLine& line) = 0;

  virtual void leave_out(LeftOutReason reason, const Species& species) = 0;
  virtual void leave_out_molecule(const std::string& formula) = 0;
  // A line that stands for a whole multiplet (a NIST row without J), left out because its
  // `components` are packed.
  virtual void leave_out_multiplet_total(const Species& species, std::size_t components) = 0;

  // Adds to the current input's count of how it writes its species codes.
  virtual void count_species_codes(const SpeciesCodeCounts& counts) = 0;

  // What the reader found the current input to be ("VALD extract all, long layout"), and
  // something the user should know about it; both for the summary.
  virtual void describe(const std::string& kind) = 0;
  virtual void note(const std::string& text) = 0;
};

}  // namespace linex::util
