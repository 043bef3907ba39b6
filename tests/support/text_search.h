// Test support: finding things in a document the tools wrote (an SVG plot, a message).
#pragma once

#include <cstddef>
#include <string>

namespace linex::testing {

// How often `what` occurs in `text`, overlapping occurrences included.
inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The part of `text` from the first `from` up to the first `to` after it; "" when either is
// missing.
inline std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  const std::size_t b = a == std::string::npos ? std::string::npos : text.find(to, a);
  return a == std::string::npos || b == std::string::npos ? "" : text.substr(a, b - a);
}

}  // namespace linex::testing
