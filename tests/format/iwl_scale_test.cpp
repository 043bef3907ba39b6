// The IWL scale: the nearest IWL of a wavelength, the inverse of what the run reads.
#include "format/iwl_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace linex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(WavelengthIndexTest, NearestIwl) {
  struct Case {
    double nm;
    std::optional<std::int32_t> iwl;
  };
  const Case cases[] = {
      {500.0, 12429219},
      {656.461, 12973730},
      {1.0, 0},
      {0.5, -1386295},
      {0.0, std::nullopt},
      {-500.0, std::nullopt},
      {kInf, std::nullopt},
      {kNan, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_iwl(c.nm), c.iwl) << c.nm;
}

// Decoding then packing gives the same IWL, and a wavelength a hair either side of the
// midpoint of two steps goes to the nearer one.
TEST(WavelengthIndexTest, DecodedWavelengthsPackBackAndMidpointsSplit) {
  for (std::int32_t iwl = 11800000; iwl < 13200000; iwl += 997) {
    ASSERT_EQ(nearest_iwl(vacuum_nm_of_iwl(iwl)), iwl);
    const double a = vacuum_nm_of_iwl(iwl);
    const double b = vacuum_nm_of_iwl(iwl + 1);
    const double mid = (a + b) / 2;
    ASSERT_EQ(nearest_iwl(mid - (b - a) * 1e-3), iwl);
    ASSERT_EQ(nearest_iwl(mid + (b - a) * 1e-3), iwl + 1);
  }
  for (const std::int32_t iwl : {-1400000000, -1, 0, 1, 1400000000}) {
    EXPECT_EQ(nearest_iwl(vacuum_nm_of_iwl(iwl)), iwl);
  }
}

}  // namespace
}  // namespace linex
