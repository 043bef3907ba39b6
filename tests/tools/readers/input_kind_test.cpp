// Recognising the kind of a line list from its first bytes.
#include "linex-util/readers/input_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace linex::util {
namespace {

// The kind follows from the text of the head alone. CSV is also the answer when nothing else
// matches, as for the two lines hello and world, so the function has no separate result for
// unknown text.
TEST(InputKindTest, RecognisedByContent) {
  struct Case {
    const char* name;
    std::string head;
    InputKind kind;
  };
  // Some CSV cases have a row of four numbers under a line of words, just as a MOOG list has under
  // its title, so the column names must decide. A head that ends inside a number, at -0.0, still
  // has to count as MOOG.
  const Case cases[] = {
      {"VALD extract", "  6500.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected\n", InputKind::kVald},
      {"NIST table", "obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm)\n", InputKind::kNist},
      {"Turbospectrum list", "'  26.000            '    1       3\n'Fe I    '\n", InputKind::kTurbospectrum},
      {"Turbospectrum list, byte-order mark and Windows line ends",
       "\xEF\xBB\xBF'  26.000            '    1       3\r\n'Fe I    '\r\n", InputKind::kTurbospectrum},
      {"MOOG list in fixed columns", "Fe lines\n  5001.863      26.0     3.881    -0.010\n", InputKind::kMoog},
      {"MOOG list separated by blanks, a blank line first", "any title\n\n5001.863 26.1 3.881 -0.010 -7.55\r\n",
       InputKind::kMoog},
      {"MOOG list cut at the end of the head", "title\n  5001.863      26.0     3.881    -0.0", InputKind::kMoog},
      {"pack's CSV with tabs", "wavelength_nm\tspecies\tloggf\telo_cm1\n500.1\t26.00\t-1\t1000\n", InputKind::kCsv},
      {"pack's CSV in Angstrom with blanks", "Wavelength_A  species  loggf  elo_eV\n5001 26.0 -1 3.8\n", InputKind::kCsv},
      {"pack's CSV after a comment", "# lines\nwavelength_nm,species,loggf,elo_cm1\n500.1,26.00,-1,1000\n",
       InputKind::kCsv},
      {"anything else", "hello\nworld\n", InputKind::kCsv},
  };
  for (const Case& c : cases) EXPECT_EQ(recognise_input(c.head), c.kind) << c.name;
}

}  // namespace
}  // namespace linex::util
