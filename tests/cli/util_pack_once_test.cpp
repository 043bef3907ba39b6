// linex-util pack keeps every line once, through the binary, on real-shaped lists: a VALD
// extract's H alpha, the whole n = 2-3 multiplet, beside NIST's seven components; a CSV list
// given twice over and an extract with a line repeated; two lines of one extract that the rule
// for two inputs would call one, counted and named.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/line_records.h"
#include "format/species.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// H alpha whole (log gf 0.710, radiative damping 10^8.766 = 5.83e8 s^-1; VALD's placeholder
// Stark and van der Waals values of H I, which pack as none); Fe I at 656.92 nm from two sources,
// 0.18 pm apart with the same lower level; a Ca I line given twice.
const std::string kStar = std::string(R"fx(  6500.00000,  6600.00000,      5,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Damping parameters   Lande  Central
Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'H 1',        6562.7970,  10.1988, 1.0,  0.710, 8.766, 2.000,  3.000,  0.000, 0.900, 'QX19 H'
'Fe 1',       6569.2140,   4.7331, 1.0, -0.420, 8.290,-5.460, -7.520,  1.130, 0.700, 'QX30 wl:QX30 gf:QX30 Fe'
'Fe 1',       6569.2158,   4.7331, 1.0, -0.380, 8.290,-5.460, -7.520,  1.130, 0.700, 'QX31 wl:QX31 gf:QX32 Fe'
'Ca 1',       6572.7860,   0.0000, 1.0, -4.240, 3.560, 0.000, 237.247,  1.500, 0.300, 'QX20 Ca'
'Ca 1',       6572.7860,   0.0000, 1.0, -4.240, 3.560, 0.000, 237.247,  1.500, 0.300, 'QX20 Ca'
)fx") + vald_closing(true, false);

struct Packed {
  int exit_status = -1;
  std::vector<PackedLine> lines;
  Bytes list;
  std::string summary;
};

// `files` written into a fresh directory and packed in the order given, with `options` after.
Packed pack(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& options = {}) {
  RunDir dir;
  std::vector<std::string> args = {"pack"};
  for (const auto& [name, text] : files) {
    dir.write_text(name, text);
    args.push_back(name);
  }
  args.push_back("out");
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = util(dir, args);
  Packed p{r.exit_status, {}, {}, r.out};
  EXPECT_EQ(r.exit_status, 0) << r.err;
  if (r.exit_status == 0) {
    p.list = dir.read("out");
    p.lines = packed_records(p.list);
  }
  return p;
}

std::size_t lines_of_row(const std::vector<PackedLine>& lines, std::int32_t row) {
  std::size_t n = 0;
  for (const PackedLine& l : lines) n += l.species_row() == row ? 1u : 0u;
  return n;
}

const std::int32_t kHydrogenRow = *species_row({1, 0});

// VALD's total left out whichever list comes first; NIST's components take its radiative
// damping, and the summary says so; --keep-multiplet-totals keeps it, and NIST's own total.
TEST(UtilPackOnceTest, ATotalInOneListBesideItsComponentsInAnother) {
  const Packed alone = pack({{"star.vald", kStar}});
  ASSERT_EQ(lines_of_row(alone.lines, kHydrogenRow), 1u);
  std::uint16_t radiative = 0;
  for (const PackedLine& l : alone.lines) radiative = l.species_row() == kHydrogenRow ? l.ixd1 : radiative;
  ASSERT_NE(radiative, 0);

  const Packed merged = pack({{"star.vald", kStar}, {"h1.csv", kNistHAlphaTable}}, {"--species", "1.00"});
  EXPECT_EQ(lines_of_row(merged.lines, kHydrogenRow), 7u);
  for (const PackedLine& l : merged.lines) {
    if (l.species_row() != kHydrogenRow) continue;
    EXPECT_EQ(l.ixd1, radiative);
    EXPECT_EQ(l.ixd2, 0);
    EXPECT_EQ(l.ixd3, 0);
  }
  EXPECT_NE(merged.summary.find("left out 1 multiplet total of H I whose 7 components are packed (--keep-multiplet-"
                                "totals keeps it)\n"
                                "left out 1 line of H I in star.vald, the total of the 7 components h1.csv gives; "
                                "the components take its radiative damping where they have none "
                                "(--keep-multiplet-totals keeps both)\n"),
            std::string::npos)
      << merged.summary;

  const Packed reversed = pack({{"h1.csv", kNistHAlphaTable}, {"star.vald", kStar}}, {"--species", "1.00"});
  EXPECT_EQ(reversed.list, merged.list);
  EXPECT_NE(reversed.summary.find("left out 1 line of H I in star.vald, the total of the 7 components h1.csv gives"),
            std::string::npos)
      << reversed.summary;

  const Packed kept =
      pack({{"star.vald", kStar}, {"h1.csv", kNistHAlphaTable}}, {"--species", "1.00", "--keep-multiplet-totals"});
  EXPECT_EQ(lines_of_row(kept.lines, kHydrogenRow), 9u);
  EXPECT_EQ(kept.summary.find("left out 1 multiplet total"), std::string::npos) << kept.summary;
  EXPECT_EQ(kept.summary.find("the total of"), std::string::npos) << kept.summary;
  // With two lists the option is used, whatever their kinds; with an extract alone it is not.
  EXPECT_EQ(kept.summary.find("--keep-multiplet-totals not used"), std::string::npos) << kept.summary;
  const Packed extract = pack({{"star.vald", kStar}}, {"--keep-multiplet-totals"});
  EXPECT_NE(extract.summary.find("--keep-multiplet-totals not used"), std::string::npos) << extract.summary;
}

// Lines given twice in one list go, counted; the two Fe I lines stay, counted as a close pair
// and named; --keep-duplicates keeps the repeats.
TEST(UtilPackOnceTest, RepeatsWithinOneListAndItsClosePairs) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1,damp1\n";
  const std::string rows = "500.1,26.00,-1.5,1000,1e8\n500.2,26.01,-2,2000,0\n500.3,22.00,-0.5,0,2e8\n";
  const Packed once = pack({{"once.csv", header + rows}});
  const Packed twice = pack({{"twice.csv", header + rows + rows}});
  EXPECT_EQ(twice.list, once.list);
  EXPECT_EQ(twice.summary,
            "read 6 lines from twice.csv (CSV)\n"
            "packed 3 lines (3 selected for conversion) into out: 500.0999 .. 500.3000 nm (vacuum)\n"
            "left out 3 lines that twice.csv gives twice (the same values as an earlier line of it; --keep-duplicates "
            "keeps them)\n" +
                once.summary.substr(once.summary.find("largest change")));
  EXPECT_EQ(pack({{"twice.csv", header + rows + rows}}, {"--keep-duplicates"}).lines.size(), 6u);

  const Packed star = pack({{"star.vald", kStar}});
  EXPECT_EQ(star.lines.size(), 4u);
  EXPECT_NE(star.summary.find("left out 1 line that star.vald gives twice"), std::string::npos) << star.summary;
  EXPECT_NE(star.summary.find("kept 1 pair of lines of star.vald that the rule for two inputs would call one line "
                              "(same species, lower-level energy within packing precision, wavelength within one "
                              "step): Fe I at 657.1031 nm (vacuum); look whether they are one line given twice\n"),
            std::string::npos)
      << star.summary;
}

}  // namespace
}  // namespace linex::testing
