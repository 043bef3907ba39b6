#include "linex-util/common/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace linex::util {

namespace {

// Exact powers of ten: every one up to 1e22 is a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal numbers of line lists ("6554.2230", "-1.150", "7.555e-06") without from_chars: an
// integer mantissa up to 2^53 and a decimal exponent within +-22 are both exact doubles, so one
// multiplication or division rounds the value correctly, exactly as from_chars would. False for
// anything else (the caller falls back).
bool read_simple_decimal(const char* p, const char* last, double& value) {
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  const char* const first = p;
  for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  std::ptrdiff_t digits = p - first;
  int scale = 0;  // decimal exponent of the mantissa's last digit
  if (p != last && *p == '.') {
    const char* const fraction = ++p;
    for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    scale = -static_cast<int>(p - fraction);
    digits += p - fraction;
  }
  // 19 digits cannot overflow 64 bits; past 2^53 the mantissa is no longer exact as a double.
  if (digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53)) return false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative_exponent = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    int exponent = 0;
    const char* const first_digit = p;
    for (; p != last && static_cast<unsigned char>(*p - '0') < 10 && p - first_digit < 4; ++p) exponent = exponent * 10 + (*p - '0');
    if (p == first_digit) return false;
    scale += negative_exponent ? -exponent : exponent;
  }
  if (p != last || scale < -22 || scale > 22) return false;
  const auto m = static_cast<double>(mantissa);
  const double v = scale >= 0 ? m * kPowersOfTen[scale] : m / kPowersOfTen[-scale];
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool read_decimal(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    // "+-1.5" has two signs: a typo, not -1.5 (the fast path below would read its minus).
    if (first != last && (*first == '-' || *first == '+')) return false;
  }
  if (first == last) return false;
  if (read_simple_decimal(first, last, value)) return true;
  // from_chars also reads "inf", "nan" and "infinity"; only digits, a point and an exponent
  // make a number here.
  const char c = *first == '-' && first + 1 != last ? first[1] : *first;
  if (!((c >= '0' && c <= '9') || c == '.')) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

namespace {

// Plain decimals for magnitudes people read as such, exponents for the very small and large.
template <typename T>
std::chars_format shortest_format(T v) {
  const T a = v < 0 ? -v : v;
  return a == 0 || (a >= T(1e-4) && a < T(1e15)) ? std::chars_format::fixed : std::chars_format::scientific;
}

template <typename T>
std::string shortest_text(T v) {
  std::array<char, 400> buf{};
  const std::chars_format format = std::isfinite(v) ? shortest_format(v) : std::chars_format::general;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, format);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

std::string shortest(double v) { return shortest_text(v); }
std::string shortest(float v) { return shortest_text(v); }

namespace {

// The length snprintf wrote into a buffer of `size` bytes, given its return value.
std::size_t printed_length(int n, std::size_t size) {
  if (n <= 0) return 0;
  const auto len = static_cast<std::size_t>(n);
  return len < size ? len : size - 1;
}

}  // namespace

std::string fixed(double v, int decimals) {
  std::array<char, 400> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
  return std::string(buf.data(), printed_length(n, buf.size()));
}

std::string scientific(double v, int decimals) {
  std::array<char, 64> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.*e", decimals, v);
  return std::string(buf.data(), printed_length(n, buf.size()));
}

std::string_view trim(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string rounded(double v, int decimals) {
  std::string text = fixed(v, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::string counted(std::uint64_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

}  // namespace linex::util
