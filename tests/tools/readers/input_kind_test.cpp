// Recognising the kind of a line list from its first bytes.
#include "linex-util/readers/input_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace linex::util {
namespace {

TEST(InputKindTest, RecognisedByContent) {
  struct Case {
    const char* name;
    std::string head;
    const char* kind;  // the reader's name
  };
  const Case cases[] = {
      {"VALD extract", "  6500.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected\n", "vald"},
      {"NIST table", "obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm)\n", "nist"},
      {"Turbospectrum list", "'  26.000            '    1       3\n'Fe I    '\n", "turbospectrum"},
      {"Turbospectrum list, byte-order mark and Windows line ends",
       "\xEF\xBB\xBF'  26.000            '    1       3\r\n'Fe I    '\r\n", "turbospectrum"},
      {"MOOG list in fixed columns", "Fe lines\n  5001.863      26.0     3.881    -0.010\n", "moog"},
      {"MOOG list separated by blanks, a blank line first", "any title\n\n5001.863 26.1 3.881 -0.010 -7.55\r\n",
       "moog"},
      {"MOOG list cut at the end of the head", "title\n  5001.863      26.0     3.881    -0.0", "moog"},
      {"pack's CSV with tabs", "wavelength_nm\tspecies\tloggf\telo_cm1\n500.1\t26.00\t-1\t1000\n", "csv"},
      {"pack's CSV in Angstrom with blanks", "Wavelength_A  species  loggf  elo_eV\n5001 26.0 -1 3.8\n", "csv"},
      {"pack's CSV after a comment", "# lines\nwavelength_nm,species,loggf,elo_cm1\n500.1,26.00,-1,1000\n",
       "csv"},
      {"anything else", "hello\nworld\n", "csv"},
      // Signs on an earlier line win; a VALD label on any of the first four lines wins over the
      // head signs, and NIST's and Turbospectrum's count on the first line only.
      {"NIST names first, a VALD label below", "obs_wl_vac(nm),g_k\nWL_air(A)\n", "nist"},
      {"a VALD label on the fourth non-blank line", "a\n\nb\nc\n  WL_air(A)  \n", "vald"},
      {"a VALD label on the fifth", "a\nb\nc\nd\nWL_air(A)\n", "csv"},
      {"a MOOG transition, then a VALD label", "title\n  5001.863      26.0     3.881    -0.010\nWL_vac(nm)\n", "vald"},
      {"a block opening on the second line", "title\n'  26.000            '    1       3\n", "csv"},
      {"NIST names on the second line", "title\nobs_wl_vac(nm),g_k\n", "csv"},
  };
  for (const Case& c : cases) EXPECT_STREQ(recognise_input(c.head).name, c.kind) << c.name;
}

}  // namespace
}  // namespace linex::util
