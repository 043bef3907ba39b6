// Numbers as text: strict parsing, and the two ways dump and plot print values (the shortest text
// that reads back to the same binary value, and fixed human formats).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linex::util {

// A finite decimal number occupying the whole of `text` ("1.5", "-2e-3", "+7"); nullopt for
// anything else, including empty text, "nan", "inf", hex, trailing characters and two signs
// ("+-1.5", "-+1.5", also in the exponent).
// The same, as a flag and an output (for the line readers' inner loops, where the optional costs
// a trip through memory).
bool read_decimal(std::string_view text, double& value);

inline std::optional<double> parse_decimal(std::string_view text) {
  double v = 0.0;
  if (!read_decimal(text, v)) return std::nullopt;
  return v;
}

// The shortest text that reads back (with strtod / strtof) to exactly `v`: plain decimals for
// magnitudes from 1e-4 to 1e15 and zero ("500000", "0.25"), an exponent otherwise ("1e-05").
std::string shortest(double v);
std::string shortest(float v);

// At most `decimals` decimals, without trailing zeros: 400.5 for 400.4999823 with 4, 500 for
// 500.0. For captions people read; shortest() is for values that must read back exactly.
std::string rounded(double v, int decimals);

// printf-style "%.*f" and "%.*e".
std::string fixed(double v, int decimals);
std::string scientific(double v, int decimals);

// A count with its noun in the right number: "1 line", "2 lines", "0 lines" (the plural adds
// an s).
std::string counted(std::uint64_t n, std::string_view noun);

// `text` without leading and trailing blanks, tabs and carriage returns.
std::string_view trim(std::string_view text);

}  // namespace linex::util
