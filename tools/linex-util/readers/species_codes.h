// Species codes as line lists write them. Pack's own convention is the packed format's Z.ss, the
// stage in hundredths (26.01 for Fe II); MOOG line lists, and CSV lists written from them, give
// the stage in tenths (26.1 for Fe II), which Z.ss reads as stage 10.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/species.h"
#include "linex-util/readers/line_sink.h"

namespace linex::util {

enum class SpeciesConvention {
  kHundredths,  // 26.01 = Fe II (parse_species_code)
  kTenths,      // 26.1 = Fe II
};

// "hundredths", "tenths" (the values of --species-convention); nullopt for anything else.
std::optional<SpeciesConvention> species_convention_named(std::string_view name);

// A code with the stage in tenths: Z (1..99), optionally a point and one digit, the stage (26.1
// Fe II, 26.0 and 26 Fe I). nullopt for anything else, 26.01 among it.
std::optional<Species> parse_tenths_species_code(std::string_view text);

// Counts `code`, which reads as `read` by Z.ss, into `counts`: a code with one decimal, with more,
// or without a point (not counted: neutral in both conventions); whether it has a place in the
// species table as read, and with the stage in tenths.
void count_species_code(std::string_view code, const Species& read, SpeciesCodeCounts& counts);

// Why pack refuses the list `name` whose species codes `counts` counts, read by Z.ss for want of
// --species-convention: some have no place in the species table, and all would have one read
// with the stage in tenths (a list written from a MOOG list, whose ions would all be lost).
// nullopt for a list it packs.
std::optional<std::string> species_convention_refusal(const std::string& name, const SpeciesCodeCounts& counts);

// The error of the list `name` whose species codes `counts` counts, where it is not refused: its
// first code that names no species as read, held in case the list was refused, located at its
// line ("name:line: column ..."). nullopt when none was held.
std::optional<std::string> held_species_code_error(const std::string& name, const SpeciesCodeCounts& counts);

// A species code of a MOOG or Turbospectrum list, "NNN.ddd": the part before the point names an
// atom (its element, 1..99) or a molecule (its atoms' elements, two digits each but the first:
// 607 is CN, 10108 H2O), the digits after it the stage and isotopes as each format defines them.
struct ListedSpecies {
  std::string_view number;    // without leading zeros
  std::string_view decimals;  // the digits after the point, may be empty
  std::int32_t element = 0;   // 1..99 for an atom, 0 for a molecule
};
// nullopt when `text` is not digits with at most one point (and one digit at least before it).
std::optional<ListedSpecies> split_listed_species(std::string_view text);

}  // namespace linex::util
