#include "format/value_tables.h"

namespace linex {

// ---------------------------------------------------------------------------------------------
// ISPTAB

namespace {

// Species index of slot s (1..6) of element z (1..99).
constexpr std::int32_t species_slot(std::int32_t z, std::int32_t s) {
  return kSlotsPerElement * (z - 1) + s;
}

// The entry at the place of element z, ionisation stage i (0 = neutral), or 0.
constexpr std::int32_t stage_entry(std::int32_t z, std::int32_t i) {
  if (z <= 16) return i <= (z < 5 ? z : 5) ? species_slot(z, i + 1) : 0;
  if (z <= 19) return i <= 4 ? species_slot(z, i + 1) : 0;
  if (z <= 28) {
    if (i <= 5) return species_slot(z, i + 1);
    // Stages 6..9 of the iron-group elements borrow slot 5 of elements 50..88.
    if (i <= 9) return species_slot(z + 30 + 10 * (i - 6), 5);
    return 0;
  }
  return i <= 2 ? species_slot(z, i + 1) : 0;
}

struct ListedEntry {
  std::int32_t k;
  std::int32_t ispx;
};

// Indexes 841..1005: slot 6 of the elements 40..99, each exactly once.
constexpr ListedEntry kSlotSixEntries[] = {
    {841, 240}, {843, 378}, {844, 384}, {845, 390}, {846, 246}, {847, 252}, {848, 258},
    {849, 396}, {851, 300}, {852, 306}, {853, 312}, {854, 402}, {855, 336}, {856, 408},
    {858, 342}, {859, 414}, {860, 420}, {861, 426}, {862, 432}, {863, 438}, {864, 444},
    {865, 558}, {866, 564}, {867, 570}, {868, 264}, {869, 270}, {870, 276}, {875, 282},
    {876, 288}, {882, 492}, {883, 498}, {884, 294}, {887, 318}, {888, 324}, {889, 330},
    {890, 504}, {891, 348}, {892, 510}, {893, 354}, {894, 360}, {895, 366}, {896, 372},
    {897, 516}, {898, 522}, {899, 528}, {900, 576}, {901, 582}, {902, 588}, {916, 450},
    {917, 456}, {918, 462}, {921, 468}, {922, 474}, {923, 480}, {927, 486}, {931, 594},
    {940, 534}, {941, 540}, {942, 546}, {945, 552},
};

using IsptabArray = std::array<std::int32_t, kIsptabRows + 1>;  // [0] unused, always 0

constexpr IsptabArray build_isptab() {
  IsptabArray table{};
  for (std::int32_t z = 1; z <= kElements; ++z) {
    for (std::int32_t i = 0; i <= z; ++i) {
      if (const std::int32_t k = isptab_place(z, i); k != 0) table[static_cast<std::size_t>(k)] = stage_entry(z, i);
    }
  }
  for (const ListedEntry& e : kSlotSixEntries) table[static_cast<std::size_t>(e.k)] = e.ispx;
  return table;
}

constexpr IsptabArray kIsptab = build_isptab();

constexpr int count_nonzero(const IsptabArray& t) {
  int n = 0;
  for (std::int32_t v : t) n += v != 0 ? 1 : 0;
  return n;
}

// True when every nonzero entry is a species index 1..594 used by no other entry.
constexpr bool nonzero_entries_distinct_in_range(const IsptabArray& t) {
  std::array<bool, kLastSpeciesIndex + 1> seen{};
  for (std::int32_t v : t) {
    if (v == 0) continue;
    if (v < 1 || v > kLastSpeciesIndex) return false;
    if (seen[static_cast<std::size_t>(v)]) return false;
    seen[static_cast<std::size_t>(v)] = true;
  }
  return true;
}

static_assert(kIsptab[0] == 0);
static_assert(count_nonzero(kIsptab) == 464);
static_assert(nonzero_entries_distinct_in_range(kIsptab));

}  // namespace

const std::array<std::int32_t, kIsptabRows + 1> detail::kIsptabEntries = kIsptab;

}  // namespace linex
