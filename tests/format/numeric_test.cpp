// The float-to-int32 conversion and 32-bit wrap-around every file field goes through.
#include "format/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace linex {
namespace {

TEST(Numeric, ToInt32TruncatesTowardZeroAndMapsEverythingOutOfRangeToInt32Min) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    std::int32_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},  // truncates to -2147483648, which is in range
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MIN},
      {-1e300, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {kInf, INT32_MIN},
      {-kInf, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(to_int32(c.x), c.expected);
  }
}

// Results are reduced modulo 2^32: 2147483647 + 1 is 2147483648, and less 4294967296 that is
// -2147483648. Plain int32_t arithmetic would overflow here, which is undefined behaviour.
TEST(Numeric, WrappingArithmeticWrapsAt32Bits) {
  EXPECT_EQ(wrapping_add32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(wrapping_add32(INT32_MIN, -1), INT32_MAX);
  EXPECT_EQ(wrapping_add32(-5, 3), -2);
  EXPECT_EQ(wrapping_sub32(INT32_MIN, 1), INT32_MAX);
  // Subtracting a negative moves upward, so subtraction must wrap at the top end too.
  EXPECT_EQ(wrapping_sub32(INT32_MAX, -1), INT32_MIN);
}

}  // namespace
}  // namespace linex
