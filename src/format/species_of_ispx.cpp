// ISPTAB read backwards: the species a converted line's ISPX stands for.
#include <array>
#include <cstdio>

#include "format/species.h"

namespace linex {

namespace {

enum class Reading { kNone, kElement, kSpecial };

struct Entry {
  Reading reading = Reading::kNone;
  Species species;
};

// Every ISPX a row holds, with that row's species. The nonzero entries of ISPTAB are distinct,
// so each ISPX has at most one row.
const std::array<Entry, kLastSpeciesIndex + 1>& inverse_table() {
  static const auto table = [] {
    std::array<Entry, kLastSpeciesIndex + 1> t{};
    for (std::int32_t k = 1; k <= kIsptabRows; ++k) {
      const std::int32_t ispx = isptab(k);
      if (ispx < 1 || ispx > kLastSpeciesIndex) continue;
      const std::optional<Species> s = k <= kLastElementRow ? species_of_row(k) : std::nullopt;
      t[static_cast<std::size_t>(ispx)] = s ? Entry{Reading::kElement, *s} : Entry{Reading::kSpecial, {}};
    }
    return t;
  }();
  return table;
}

const Entry& entry_of(std::int32_t ispx) {
  static const Entry kNone{};
  if (ispx < 1 || ispx > kLastSpeciesIndex) return kNone;
  return inverse_table()[static_cast<std::size_t>(ispx)];
}

}  // namespace

std::optional<Species> species_of_ispx(std::int32_t ispx) {
  const Entry& e = entry_of(ispx);
  if (e.reading != Reading::kElement) return std::nullopt;
  return e.species;
}

bool is_species_index(std::int32_t ispx) { return entry_of(ispx).reading != Reading::kNone; }

std::string species_name(std::int32_t ispx) {
  const Entry& e = entry_of(ispx);
  switch (e.reading) {
    case Reading::kElement:
      return species_name(e.species);
    case Reading::kSpecial:
    {
      // The code the run writes for the line, Z.99, to its two decimals.
      std::array<char, 32> text{};
      std::snprintf(text.data(), text.size(), "%.2f", static_cast<double>(species_code(ispx)));
      return text.data();
    }
    case Reading::kNone:
      break;
  }
  return "ISPX " + std::to_string(ispx);
}

}  // namespace linex
