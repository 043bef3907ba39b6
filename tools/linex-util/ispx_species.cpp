/*
 * Answers questions about an ISPX from a table that is built once by running isptab() over the
 * rows and storing each result backwards. Lookups go through entry_of(), which checks the range,
 * and the public functions then act on the entry's reading: element, special or none.
 */
#include "linex-util/ispx_species.h"

#include <array>
#include <cstdio>

#include "run/value_tables.h"

namespace linex::util {

namespace {

constexpr std::int32_t kLastIspx = 594;
constexpr std::int32_t kLastElementRow = 840;
constexpr std::int32_t kLastRow = 1005;

enum class Reading { kNone, kElement, kSpecial };

struct Entry {
  Reading reading = Reading::kNone;
  Species species;
};

// ISPTAB read backwards: every ISPX a row holds, with that row's species. The nonzero entries
// of ISPTAB are distinct, so each ISPX has at most one row.
const std::array<Entry, kLastIspx + 1>& inverse_table() {
  // Built on the first call and shared afterwards; initialisation of a local static is
  // thread-safe.
  static const auto table = [] {
    std::array<Entry, kLastIspx + 1> t{};
    for (std::int32_t k = 1; k <= kLastRow; ++k) {
      const std::int32_t ispx = isptab(k);
      // Values outside 1 to 594 have no place in the array and would index past it.
      if (ispx < 1 || ispx > kLastIspx) continue;
      // Rows above 840 are not looked up as elements. They become special entries, as does a lower
      // row for which species_of_row() finds nothing.
      const std::optional<Species> s = k <= kLastElementRow ? species_of_row(k) : std::nullopt;
      t[static_cast<std::size_t>(ispx)] = s ? Entry{Reading::kElement, *s} : Entry{Reading::kSpecial, {}};
    }
    return t;
  }();
  return table;
}

const Entry& entry_of(std::int32_t ispx) {
  static const Entry kNone{};
  if (ispx < 1 || ispx > kLastIspx) return kNone;
  return inverse_table()[static_cast<std::size_t>(ispx)];
}

std::string roman(std::int32_t n) {
  static constexpr std::array<const char*, 10> kOnes = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  static constexpr std::array<const char*, 4> kTens = {"", "X", "XX", "XXX"};
  // The tens table ends at XXX, so 27 gives "XX" + "VII", while 40 comes back as digits.
  if (n < 1 || n > 39) return std::to_string(n);
  return std::string(kTens[static_cast<std::size_t>(n / 10)]) + kOnes[static_cast<std::size_t>(n % 10)];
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
      return element_symbol(e.species.z) + " " + roman(e.species.stage + 1);
    case Reading::kSpecial: {
      // The code the run writes for slot 6 of element Z: Z + 0.99.
      std::array<char, 16> buf{};
      // Slot 6 of element Z has the index 6 Z, so 240 / 6 gives "40.99".
      std::snprintf(buf.data(), buf.size(), "%d.99", ispx / 6);
      return buf.data();
    }
    case Reading::kNone:
      break;
  }
  return "ISPX " + std::to_string(ispx);
}

}  // namespace linex::util
