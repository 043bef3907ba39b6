// The numeric rules of the files' values: the one float-to-integer conversion and 32-bit
// wrap-around arithmetic. Both are defined for every input, so no conversion or overflow is
// undefined behaviour.
#pragma once

#include <cstdint>

namespace linex {

// Truncates toward zero; NaN, the infinities and every value whose truncation lies outside the
// 32-bit range give -2147483648.
inline std::int32_t to_int32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(x);
}

// Two's-complement 32-bit addition and subtraction that wrap, computed in unsigned arithmetic.
inline std::int32_t wrapping_add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapping_sub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace linex
