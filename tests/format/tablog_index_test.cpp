// Packing physical values into TABLOG indexes, the inverse of what the run reads.
#include "format/tablog_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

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

}  // namespace
}  // namespace linex
