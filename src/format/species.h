// Species: as people write them (element.stage codes such as 26.01 for Fe II), as the packed
// list stores them (the row k = |ISPC| div 10 of ISPTAB), as the line files store them (the
// species index ISPX and the species code SPCODE), and by name ("Fe II").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/value_tables.h"

namespace linex {

struct Species {
  std::int32_t z = 0;      // element, 1..99
  std::int32_t stage = 0;  // ionisation stage, 0 = neutral
};

// Parses "Z.ss": the element number, optionally a point and the stage in hundredths ("26.01",
// "26.1" = stage 10, "26" = stage 0, "26.010" = stage 1). nullopt when the text is not of that
// shape or Z is outside 1..99.
std::optional<Species> parse_species_code(std::string_view text);

// "Z.ss", e.g. "26.01".
std::string species_code_text(const Species& s);

// The ISPTAB row k of a species (isptab_place()). nullopt when the species has no row or its row
// holds no species index (ISPTAB(k) = 0), i.e. when the run could not convert such a line.
std::optional<std::int32_t> species_row(const Species& s);

// The species whose row is k, for k 1..840; nullopt for other k.
std::optional<Species> species_of_row(std::int32_t k);

// Row k's species as dump shows it: its code ("26.01"), or "k=N" for a row without a species.
std::string row_species_text(std::int32_t k);

// The chemical symbol of element z (1..99), or "Z<z>" outside that range.
std::string element_symbol(std::int32_t z);

// The element number of a chemical symbol as written ("Fe" -> 26, "C" -> 6; case matters, so
// "CO" is no element); nullopt for anything else.
std::optional<std::int32_t> element_of_symbol(std::string_view symbol);

// n (1..100) in Roman numerals; the decimal digits for any other n.
std::string roman_numeral(std::int32_t n);

// The spectroscopic name: "Fe I" for neutral iron, "Fe II" for stage 1, up to stage 99.
std::string species_name(const Species& s);

// For a code written with one digit after the point, such as 26.1 (stage 10), what was likely
// meant: "26.1 reads as stage 10; 26.01 is Fe II".
std::string stage_in_tenths_hint(const Species& s);

// The element of species index ISPX = 6(Z-1) + slot, slot 1..6.
inline std::int32_t element_of_ispx(std::int32_t ispx) { return (ispx - 1) / kSlotsPerElement + 1; }

// SPCODE of species index `ispx`: float(q + 1) + float(r - 1) * 0.01f in 32-bit arithmetic, with
// q = ispx div 6 and r = ispx mod 6. Slots 1..5 of element Z give Z + 0.00 .. Z + 0.04; slot 6
// gives Z + 1 - 0.01, written Z.99. Inline: the run computes it for every line.
inline float species_code(std::int32_t ispx) {
  constexpr float kStageStep = 0.01f;
  const std::int32_t q = ispx / kSlotsPerElement;
  const std::int32_t r = ispx % kSlotsPerElement;
  return static_cast<float>(q + 1) + static_cast<float>(r - 1) * kStageStep;
}

// The element and stage whose species row holds `ispx` in ISPTAB. Stages 6 to 9 of the iron-group
// elements, which borrow a slot of a heavier element, come back as what they are (stage 7 of Ca,
// not Sn). nullopt for the special species without an element reading (species rows above 840)
// and for an ISPX that no row holds.
std::optional<Species> species_of_ispx(std::int32_t ispx);

// True when a row of ISPTAB holds `ispx`, with or without an element reading.
bool is_species_index(std::int32_t ispx);

// "Fe II" for stage 1 of iron; for a line without an element reading, its species code as the
// full line file writes it ("40.99"); "ISPX 9999" for an index no species has.
std::string species_name(std::int32_t ispx);

}  // namespace linex
