#include "format/value_tables.h"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>

namespace linex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TablogTest, ReferenceEntries) {
  struct Case {
    std::uint32_t index;
    double value;
  };
  static constexpr Case kCases[] = {
      {0, 0.0},
      {1, 4.13998404103523e-17},
      {2, 4.1495406240881776e-17},
      {15384, 0.10000000149011612},
      {16383, 0.997700035572052},
      {16384, 1.0},
      {16385, 1.002305269241333},
      {17384, 10.0},
      // 3000 * 0.001f rounds up to the float above 3.0, so this is not 1000.0.
      {19384, 1000.0005493164062},
      {20000, 4130.4765625},
      {32767, 2.41546813243392e16},
      {32768, 2.421033336307712e16},
      // Past the defined table the formula continues, up to the float range.
      {32769, 2.426611425083392e16},
      {54915, 3.3962688000736765e38},  // the last finite entry
      {54916, kInf},
      {65535, kInf},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(static_cast<double>(tablog_entry(c.index)), c.value) << "index " << c.index;
  }
}

// Every entry must be the float nearest 10^x for the 32-bit exponent x. The reference works in
// long double and forms x from the exact product n * 0.001f rounded once to float, so it shares
// neither the program's float multiply nor its double pow. The check is a correct-rounding
// check rather than a comparison with a rounded reference, so the reference's own double
// rounding cannot make the test lie.
TEST(TablogTest, EveryEntryIsTheNearestFloatToItsPowerOfTen) {
  constexpr long double kOverflow = 0x1.ffffffp127L;  // FLT_MAX plus half its ulp
  for (std::uint32_t index = 1; index <= 65535; ++index) {
    const long double n = static_cast<long double>(static_cast<std::int32_t>(index) - 16384);
    const float x = static_cast<float>(n * static_cast<long double>(0.001f));
    const long double exact = std::pow(10.0L, static_cast<long double>(x));
    const float r = tablog_entry(index);
    if (std::isinf(r)) {
      EXPECT_GE(exact, kOverflow) << "index " << index;
      continue;
    }
    ASSERT_TRUE(std::isfinite(r) && r > 0.0f) << "index " << index;
    const long double half_ulp_above =
        (static_cast<long double>(std::nextafter(r, HUGE_VALF)) - r) / 2;
    const long double half_ulp_below = (r - static_cast<long double>(std::nextafter(r, 0.0f))) / 2;
    EXPECT_LE(exact - r, half_ulp_above) << "index " << index;
    EXPECT_LE(r - exact, half_ulp_below) << "index " << index;
  }
}

TEST(TablogTest, BuiltTableHoldsTheFormulaAtEveryIndex) {
  const Tablog table;
  for (std::uint32_t index = 0; index < Tablog::kEntries; ++index) {
    ASSERT_EQ(table[static_cast<std::uint16_t>(index)], tablog_entry(index)) << "index " << index;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(table.log10_of(static_cast<std::uint16_t>(index))),
              std::bit_cast<std::uint32_t>(static_cast<float>(std::log10(static_cast<double>(tablog_entry(index))))))
        << "index " << index;
  }
}

TEST(IsptabTest, Entries) {
  struct Case {
    std::int32_t k;
    std::int32_t ispx;
  };
  static constexpr Case kCases[] = {
      {1, 1},       {2, 2},       {3, 7},       {26, 36},  // stage 5 of element 6
      {27, 0},                                              // stage 6 of element 6
      {157, 101},   {158, 0},                               // element 17: stages 0..4 only
      {215, 120},   {220, 0},                               // element 20: stage 10 has none
      {351, 151},   {352, 152},   {437, 171},   {438, 0},   // element 29: stages 0..2
      {496, 181},   {499, 0},     {501, 187},   {836, 589}, {840, 0},
      {841, 240},   {842, 0},     {945, 552},   {946, 0},   {1005, 0},
      {0, 0},       {1006, 0},    {3276, 0},    {-1, 0},    {INT32_MIN, 0},
      {INT32_MAX, 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(isptab(c.k), c.ispx) << "k " << c.k;
}

TEST(IsptabTest, NonzeroEntriesAreDistinctSpeciesIndexes) {
  std::set<std::int32_t> seen;
  for (std::int32_t k = 1; k <= 1005; ++k) {
    const std::int32_t ispx = isptab(k);
    if (ispx == 0) continue;
    EXPECT_GE(ispx, 1) << "k " << k;
    EXPECT_LE(ispx, 594) << "k " << k;
    EXPECT_TRUE(seen.insert(ispx).second) << "k " << k << " repeats " << ispx;
  }
  EXPECT_EQ(seen.size(), 464u);
}

// Stages 6..9 of elements 20..28 take slot 5 of element Z + 30 + 10 * (i - 6).
TEST(IsptabTest, IronGroupHighStagesBorrowSlotFive) {
  struct Case {
    std::int32_t k;
    std::int32_t ispx;
  };
  static constexpr Case kCases[] = {
      {216, 299}, {217, 359}, {218, 419}, {219, 479},  // element 20
      {357, 335}, {358, 395}, {359, 455}, {360, 515},  // element 26
      {412, 347}, {413, 407}, {414, 467}, {415, 527},  // element 28
  };
  for (const Case& c : kCases) EXPECT_EQ(isptab(c.k), c.ispx) << "k " << c.k;
}

TEST(SpeciesIndexTest, FromSpeciesCode) {
  struct Case {
    std::int16_t ispc;
    std::int32_t ispx;
  };
  static constexpr Case kCases[] = {
      {0, 0},         {-9, 0},      {-10, 1},  {-19, 1},    {-3521, 152}, {-9459, 552},
      {-10059, 0},    {-10060, 0},  // k = 1005 (zero entry), 1006 (outside the table)
      {INT16_MIN, 0},               // k = 3276, no overflow
      {3521, 0},      {1, 0},       {INT16_MAX, 0},  // positive codes are never converted
  };
  for (const Case& c : kCases) EXPECT_EQ(species_index(c.ispc), c.ispx) << "ispc " << c.ispc;
}

TEST(VacairTest, ReferenceWavelengths) {
  struct Case {
    double vacuum_nm;
    double air_nm;
  };
  static constexpr Case kCases[] = {
      {150.0, 149.94964791572585},  {200.0, 199.93520586872415},  {300.0, 299.91255921198734},
      {500.0, 499.860559033651},    {1000.0, 999.7259190431499},  {2000.0, 1999.4541568583397},
      {10000.0, 9997.274461403702},
  };
  for (const Case& c : kCases) EXPECT_EQ(vacair(c.vacuum_nm), c.air_nm) << c.vacuum_nm << " nm";
}

}  // namespace
}  // namespace linex
