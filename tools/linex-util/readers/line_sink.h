// What every line list reader hands over: each line in the quantities and units of the packed
// format, or the fact that a line was left out and why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/species.h"

namespace linex::util {

// The packed format's damping values, in this order: D1 the radiative damping gamma (s^-1),
// D2 the Stark gamma4 per electron (s^-1 cm^3), D3 the van der Waals gamma6 per hydrogen atom
// (s^-1 cm^3); the latter two at 10,000 K. 0 means none.
inline constexpr std::size_t kDampingValues = 3;

// The quantities a list's references cite, in the order of the sources file's table of their names
// (kCitedQuantityNames). NIST's line_ref cites the wavelength and tp_ref the log gf; a CSV's
// reference column the whole line.
enum class CitedQuantity : std::uint8_t {
  kWavelength,
  kLowerEnergy,  // VALD's short layout: the excitation energy
  kUpperEnergy,
  kLoggf,
  kRadiative,
  kStark,
  kWaals,
  kLande,
  kLowerLande,
  kUpperLande,
  kLine,
};
inline constexpr std::size_t kCitedQuantities = 11;
// The names of the quantities as columns, in their order.
inline constexpr std::array<const char*, kCitedQuantities> kCitedQuantityNames = {
    "wavelength", "lower_energy", "upper_energy", "log_gf",     "radiative_damping", "stark_damping",
    "waals_damping", "lande",     "lower_lande",  "upper_lande", "line"};

// A reference a line cites for one quantity: its code, and the number of its entry in the list's
// own references (VALD's References section), 0 when the list numbers none.
struct CitedReference {
  CitedQuantity quantity = CitedQuantity::kLine;
  std::uint32_t number = 0;
  std::string_view code;
};

// The references of one line, at most one per quantity; the codes are views that live as long as
// the line handed over.
struct LineCitations {
  std::array<CitedReference, kCitedQuantities> cited{};
  std::size_t count = 0;

  void add(CitedQuantity q, std::uint32_t number, std::string_view code) {
    if (count < cited.size() && !code.empty()) cited[count++] = {q, number, code};
  }
};

struct PhysicalLine {
  double vacuum_nm = 0.0;
  Species species;
  double loggf = 0.0;
  double lower_energy = 0.0;  // cm^-1
  std::array<double, kDampingValues> damping{};
  bool selected = true;  // marked for conversion by the run
  // Where it came from: the 1-based line of the input (for a line over several, its first), and
  // the references the input gives for it (none: nullptr).
  std::size_t input_line = 0;
  const LineCitations* citations = nullptr;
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
  // The first code that names no species as read (6.1: stage 10 of an element with 6 electrons)
  // but has a place read with the stage in tenths, held while every code has one: the list is
  // then refused as above, or else fails at that code's line. held_line numbers the line in the
  // input (0: none held); held_problem is the column and what is wrong, as that line's error says.
  std::size_t held_line = 0;
  std::string held_problem;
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

  // What the current input says of itself for the record of its lines' sources: its medium and
  // units in words ("air above 200 nm, wavelengths in A, energies in eV"), and whether its
  // oscillator strengths were scaled by isotopic ratios (`scaled`; nothing when it does not say).
  virtual void conventions(const std::string& medium_and_units) { (void)medium_and_units; }
  virtual void isotopic_scaling(bool scaled) { (void)scaled; }
  // The text of entry `number` of the current input's own references (VALD's References section
  // at the extract's end), for the lines that cite it, before or after them.
  virtual void reference_text(std::uint32_t number, const std::string& text) {
    (void)number;
    (void)text;
  }
};

}  // namespace linex::util
