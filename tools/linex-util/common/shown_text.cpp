/*
 * Makes text fit for display by copying it piece by piece: printable ASCII and well-formed
 * multi-byte characters pass unchanged, and any other byte is escaped alone, with scanning resumed
 * at the very next byte. excerpt() cuts the raw bytes first and escapes afterwards, so escapes can
 * make its result longer than the limit.
 */
#include "linex-util/common/shown_text.h"

#include <array>

namespace linex::util {

namespace {

void escape(std::string& out, unsigned char c) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of `s`
// (never a C1 control character, U+0080..U+009F), or 0.
std::size_t utf8_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned code = 0;
  // The two-byte minimum is 0xA0, not 0x80, which is what refuses the C1 controls: C2 85 decodes
  // to 0x85 and gives 0, while C3 A9 decodes to 0xE9 and gives 2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0xA0, code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, code = c & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // A code below the minimum is an overlong form, such as E0 80 AF for 0x2F.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? utf8_length(text.substr(i)) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      escape(out, c);
      ++i;
    }
  }
  return out;
}

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return printable(text);
  // Cut on a character boundary: never inside a UTF-8 sequence.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return printable(text.substr(0, cut)) + "...";
}

}  // namespace linex::util
