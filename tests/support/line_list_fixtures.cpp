#include "support/line_list_fixtures.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "format/species.h"

namespace linex::testing {

std::string vald_closing(bool stellar, bool scaled) {
  std::string out;
  if (stellar) {
    out += "'invented_model_T05000G45.krz',\n";
    // H and He on the first line, then six a line; the values are invented.
    for (int z = 1; z <= 99; ++z) {
      std::string symbol = element_symbol(z);
      if (symbol.size() == 1) symbol += ' ';
      char field[32];
      std::snprintf(field, sizeof field, "'%s:%6.2f'", symbol.c_str(), z == 1 ? 0.92 : -1.11 - 0.19 * z);
      out += field;
      out += z == 99 ? ",'END'\n" : ",";
      if (z != 99 && (z == 2 || (z - 2) % 6 == 0)) out += "\n";
    }
  }
  if (scaled) out += "* oscillator strengths were scaled by the solar isotopic ratios.\n";
  out += " References:\n"
         "  1. QX01: an invented reference for the tests\n"
         "  2. QX02: another invented reference, with a comma, and 'quotes'\n";
  return out;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string gzip_of(const std::string& text) {
  z_stream z{};
  // 15 + 16: a gzip wrapper; zlib writes no name and a zero time stamp.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace linex::testing
