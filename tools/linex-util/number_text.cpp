#include "linex-util/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace linex::util {

std::optional<double> parse_decimal(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return std::nullopt;
  // from_chars also reads "inf", "nan" and "infinity"; only digits, a point and an exponent
  // make a number here.
  const char c = *first == '-' && first + 1 != last ? first[1] : *first;
  if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
  return v;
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

std::string counted(std::uint64_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

}  // namespace linex::util
