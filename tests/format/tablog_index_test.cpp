// Packing physical values into TABLOG indexes, the inverse of what the run reads.
#include "format/tablog_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "format/value_tables.h"

namespace linex {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every defined entry, given as a value or as its log10, packs back to its own index; a log gf
// written with three decimals lands on the index it names.
TEST(TablogIndexTest, EveryEntryPacksToItsOwnIndex) {
  for (std::uint32_t i = Tablog::kFirstDefined; i <= Tablog::kLastDefined; ++i) {
    const double entry = static_cast<double>(tablog_entry(i));
    ASSERT_EQ(nearest_tablog_index(entry), std::optional<std::uint16_t>(i)) << "index " << i;
    const double three_decimals = static_cast<double>(static_cast<std::int32_t>(i) - 16384) / 1000.0;
    ASSERT_EQ(nearest_tablog_index_for_log10(three_decimals), std::optional<std::uint16_t>(i)) << "index " << i;
  }
}

// Between two entries the choice flips at their geometric mean.
TEST(TablogIndexTest, NearestOnTheLogScale) {
  for (const std::uint32_t i : {1u, 15384u, 16384u, 19384u, 32767u}) {
    const double lo = std::log10(static_cast<double>(tablog_entry(i)));
    const double hi = std::log10(static_cast<double>(tablog_entry(i + 1)));
    const double mid = (lo + hi) / 2;
    const double nudge = (hi - lo) * 1e-6;
    EXPECT_EQ(nearest_tablog_index_for_log10(mid - nudge), i) << i;
    EXPECT_EQ(nearest_tablog_index_for_log10(mid + nudge), i + 1) << i;
    EXPECT_EQ(nearest_tablog_index(std::pow(10.0, mid - nudge)), i) << i;
    EXPECT_EQ(nearest_tablog_index(std::pow(10.0, mid + nudge)), i + 1) << i;
  }
}

TEST(TablogIndexTest, ZeroAndTheEdgesOfTheTable) {
  struct Case {
    double value;
    std::optional<std::uint16_t> index;
  };
  const double first = static_cast<double>(tablog_entry(1));
  const double last = static_cast<double>(tablog_entry(32768));
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.0, 16384},
      {1000.0, 19384},
      {first, 1},
      {first * 1.001, 1},          // within half a step (a factor of 1.00115) below entry 1
      {first / 1.0013, std::nullopt},
      {last * 1.001, 32768},
      {last * 1.0013, std::nullopt},  // would need an index above 32768
      {-1.0, std::nullopt},
      {-first, std::nullopt},
      {kInf, std::nullopt},
      {kNan, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_tablog_index(c.value), c.index) << c.value;
  EXPECT_EQ(nearest_tablog_index_for_log10(-16.3835 + 0.0001), 1);
  EXPECT_EQ(nearest_tablog_index_for_log10(-16.3836), std::nullopt);
  EXPECT_EQ(nearest_tablog_index_for_log10(16.3844), 32768);
  EXPECT_EQ(nearest_tablog_index_for_log10(16.3846), std::nullopt);
  EXPECT_EQ(nearest_tablog_index_for_log10(kNan), std::nullopt);
  EXPECT_EQ(nearest_tablog_index_for_log10(-kInf), std::nullopt);
}

// Two lower energies are one when they pack to the same entry or neighbouring ones, or lie within
// 1 cm^-1 (energies written in eV with four decimals round by up to 0.4 cm^-1).
TEST(TablogIndexTest, EntriesOfTheSameEnergy) {
  struct Case {
    double a, b;  // cm^-1
    bool same;
  };
  const Case cases[] = {
      {5075.788, 0.6293 * 8065.543937, true},   // neighbouring entries, 5081.5957 and 5069.909
      {1000.0, 1002.0, true},                   // less than a step apart: one entry apart
      {1000.0, 1004.6, false},                  // two entries apart
      {16.40, 0.0020 * 8065.543937, true},      // 16.13: seven entries away, 0.27 cm^-1
      {43.413, 0.0054 * 8065.543937, true},
      {0.0, 0.0001 * 8065.543937, true},        // the energy 0 and 0.8 cm^-1
      {0.0, 1.2, false},
      {16.40, 43.41, false},
      {500.0, 502.0, false},                    // two entries and 2 cm^-1 apart
      {2.421e16, 2.421e16, true},               // the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    const std::uint16_t a = *nearest_tablog_index(c.a);
    const std::uint16_t b = *nearest_tablog_index(c.b);
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
      const TablogSpan span = same_energy_entries(x);
      EXPECT_LE(span.low, x);
      EXPECT_GE(span.high, x);
      EXPECT_EQ(span.low <= y && y <= span.high, c.same) << x << ": " << span.low << ".." << span.high;
    }
  }
}

}  // namespace
}  // namespace linex
