/*
 * Converts species between text codes, element and stage pairs, ISPTAB rows and display names.
 * Rows become species through a table inverted from isptab_place() at compile time, while species
 * become rows through isptab_place() itself, so both directions follow one rule. Parsing checks
 * only the element range and the digits; whether a stage has a usable row is decided later by
 * species_row().
 */
#include "format/species.h"

#include <array>
#include <utility>

#include "format/ascii.h"

namespace linex {

namespace {

// The species of each row 1..840, inverted from isptab_place().
constexpr std::array<Species, kLastElementRow + 1> build_row_species() {
  std::array<Species, kLastElementRow + 1> rows{};
  for (std::int32_t z = 1; z <= kElements; ++z) {
    for (std::int32_t stage = 0; stage <= z; ++stage) {
      // From element 31 on only stages 0..4 have a place; the higher stages return 0 and are
      // skipped, so row 0 is never written.
      if (const std::int32_t k = isptab_place(z, stage); k != 0) rows[static_cast<std::size_t>(k)] = Species{z, stage};
    }
  }
  return rows;
}

// No row from 1 to 840 stays blank: elements 1..30 fill rows 1..495 and elements 31..99 fill
// 496..840.
constexpr std::array<Species, kLastElementRow + 1> kRowSpecies = build_row_species();

constexpr std::array<const char*, kElements + 1> kSymbols = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es"};

}  // namespace

std::optional<Species> parse_species_code(std::string_view text) {
  std::size_t i = 0;
  std::int32_t z = 0;
  while (i < text.size() && is_ascii_digit(text[i]) && i < 3) z = z * 10 + (text[i++] - '0');
  // At most three digits are consumed, so z cannot overflow: "1234" stops at 123 and fails here.
  if (i == 0 || z < 1 || z > kElements) return std::nullopt;
  if (i == text.size()) return Species{z, 0};
  if (text[i] != '.') return std::nullopt;
  ++i;
  // Hundredths: the first two digits give the stage, any further digits must be zeros.
  std::int32_t stage = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    if (!is_ascii_digit(text[i])) return std::nullopt;
    if (digits < 2) {
      stage = stage * 10 + (text[i] - '0');
    } else if (text[i] != '0') {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // A lone digit counts tens of hundredths: "26.1" gives 1, then stage 10, while "26.01" gives
  // stage 1.
  if (digits == 1) stage *= 10;
  return Species{z, stage};
}

std::string species_code_text(const Species& s) {
  const std::string stage = std::to_string(s.stage);
  return std::to_string(s.z) + "." + (stage.size() < 2 ? "0" : "") + stage;
}

std::optional<std::int32_t> species_row(const Species& s) {
  const std::int32_t k = isptab_place(s.z, s.stage);
  // A place alone is not enough: element 10 in stage 6 has row 55 + 6 = 61, but its ISPTAB entry
  // is 0. species_of_row() still names such a row.
  if (k == 0 || isptab(k) == 0) return std::nullopt;
  return k;
}

std::optional<Species> species_of_row(std::int32_t k) {
  if (k < 1 || k > kLastElementRow) return std::nullopt;
  return kRowSpecies[static_cast<std::size_t>(k)];
}

std::string row_species_text(std::int32_t k) {
  const std::optional<Species> species = species_of_row(k);
  return species ? species_code_text(*species) : "k=" + std::to_string(k);
}

std::string element_symbol(std::int32_t z) {
  if (z < 1 || z > kElements) return "Z" + std::to_string(z);
  return kSymbols[static_cast<std::size_t>(z)];
}

std::optional<std::int32_t> element_of_symbol(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 2) return std::nullopt;
  for (std::int32_t z = 1; z <= kElements; ++z) {
    if (symbol == kSymbols[static_cast<std::size_t>(z)]) return z;
  }
  return std::nullopt;
}

std::string roman_numeral(std::int32_t n) {
  if (n < 1 || n > 100) return std::to_string(n);
  static constexpr std::pair<std::int32_t, const char*> kDigits[] = {
      {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
  std::string out;
  for (const auto& [value, text] : kDigits) {
    // Greedy from the largest value down, with pairs such as XL ahead of the smaller digits: 49
    // takes XL, leaving 9, then IX.
    for (; n >= value; n -= value) out += text;
  }
  return out;
}

std::string species_name(const Species& s) {
  return element_symbol(s.z) + " " + roman_numeral(s.stage + 1);
}

// Expects a stage that is a multiple of ten from 10 to 90, as a single digit after the point
// parses; the division recovers that digit.
std::string stage_in_tenths_hint(const Species& s) {
  const std::int32_t digit = s.stage / 10;
  const std::string z = std::to_string(s.z);
  return z + "." + std::to_string(digit) + " reads as stage " + std::to_string(s.stage) + "; " + z + ".0" +
         std::to_string(digit) + " is " + species_name({s.z, digit});
}

}  // namespace linex
