// Rounding a 64-bit value to the nearest 32-bit float, including values past the float range.
#pragma once

#include <cmath>

namespace linex {

// Round-to-nearest conversion to float. Magnitudes at or above FLT_MAX plus half its ulp
// (0x1.ffffffp127, where the tie goes to the even neighbour, infinity) become infinity of the
// same sign, as IEEE 754 prescribes; this is done explicitly so the conversion never relies on
// how the compiler treats an out-of-range double-to-float cast. NaN stays NaN.
inline float narrow_to_float(double x) {
  constexpr double kOverflowThreshold = 0x1.ffffffp127;
  if (x >= kOverflowThreshold) return HUGE_VALF;
  if (x <= -kOverflowThreshold) return -HUGE_VALF;
  return static_cast<float>(x);
}

}  // namespace linex
