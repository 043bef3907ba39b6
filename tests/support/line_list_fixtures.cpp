/*
 * Builds the fixtures in memory: nothing is read from disk, and equal arguments give equal text.
 * The functions are independent and return new strings, so a test can chain them, for instance
 * closing a list with vald_closing, passing the text through with_crlf and compressing the result
 * with gzip_of. Line ends have to be converted before compression, since with_crlf works on plain
 * characters. The table is a constant that needs no call before its use.
 */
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
      // One-letter symbols are padded to two characters, so each field has the same width: z = 2
      // gives 'He: -1.49', z = 1 gives 'H :  0.92'.
      if (symbol.size() == 1) symbol += ' ';
      char field[32];
      std::snprintf(field, sizeof field, "'%s:%6.2f'", symbol.c_str(), z == 1 ? 0.92 : -1.11 - 0.19 * z);
      out += field;
      out += z == 99 ? ",'END'\n" : ",";
      // Breaks fall after z = 2, 8, 14 and so on up to 98, which leaves element 99 alone with
      // 'END' on the last line. That line gets its line end from the branch above, hence the
      // exclusion here.
      if (z != 99 && (z == 2 || (z - 2) % 6 == 0)) out += "\n";
    }
  }
  if (scaled) out += "* oscillator strengths were scaled by the solar isotopic ratios.\n";
  out += " References:\n"
         "  1. QX01: an invented reference for the tests\n"
         "  2. QX02: another invented reference, with a comma, and 'quotes'\n";
  return out;
}

// Level energies (cm^-1) and transition probabilities from hydrogen's fine structure; the gf of
// the components add up to the multiplet's, 10^0.710.
const char* const kNistHAlphaTable =
    R"(obs_wl_vac(nm),unc_obs_wl,ritz_wl_vac(nm),unc_ritz_wl,intens,Aki(s^-1),fik,S(a.u.),log_gf,Acc,Ei(cm-1),Ek(cm-1),conf_i,term_i,J_i,conf_k,term_k,J_k,g_i,g_k,Type,tp_ref,line_ref
"","","=""656.45225""","=""0.00001""","","5.3877e+07","6.9614e-01","","0.144","AAA","=""82258.9191""","=""97492.3196""","2p","2P*","1/2","3d","2D","3/2","2","4","","T7771",""
"","","=""656.45378""","=""0.00001""","","2.2449e+07","2.9004e-01","","-0.236","AAA","=""82258.9544""","=""97492.3194""","2s","2S","1/2","3p","2P*","3/2","2","4","","T7771",""
"","","=""656.45647""","=""0.00001""","","2.1046e+06","1.3596e-02","","-1.566","AAA","=""82258.9191""","=""97492.2217""","2p","2P*","1/2","3s","2S","1/2","2","2","","T7771",""
"","","=""656.45841""","=""0.00001""","","2.2448e+07","1.4503e-01","","-0.538","AAA","=""82258.9544""","=""97492.2118""","2s","2S","1/2","3p","2P*","1/2","2","2","","T7771",""
"","","=""656.46646""","=""0.00001""","","6.4651e+07","6.2653e-01","","0.399","AAA","=""82259.2850""","=""97492.3558""","2p","2P*","3/2","3d","2D","5/2","4","6","","T7771",""
"=""656.460""","=""0.003""","=""656.4632""","=""0.0007""","500000","4.4101e+07","6.4108e-01","","0.710","AAA","=""82259.111""","=""97492.309""","2","","","3","","","8","18","","T7771","L8399"
"","","=""656.46802""","=""0.00001""","","1.0775e+07","6.9613e-02","","-0.555","AAA","=""82259.2850""","=""97492.3196""","2p","2P*","3/2","3d","2D","3/2","4","4","","T7771",""
"","","=""656.47223""","=""0.00001""","","4.2097e+06","1.3599e-02","","-1.264","AAA","=""82259.2850""","=""97492.2217""","2p","2P*","3/2","3s","2S","1/2","4","2","","T7771",""
)";

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // A "\r" already in the text is kept, so text that has "\r\n" line ends would come out with
    // "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string gzip_of(const std::string& text) {
  z_stream z{};
  // 15 + 16: a gzip wrapper; zlib writes no name and a zero time stamp.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound gives the largest size the compressed data can take, so the single deflate call
  // with Z_FINISH has room to finish and no output loop is needed.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  // avail_out is now the unused tail of the buffer; cutting it off leaves just the gzip member.
  out.resize(out.size() - z.avail_out);
  // The stream is released before the status is looked at, so the throw below does not leak it.
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace linex::testing
