// linex-util pack on MOOG and Turbospectrum line lists and on NIST's rows of whole multiplets,
// through the binary: the same transitions written as a VALD extract, a MOOG list (both layouts)
// and a Turbospectrum list pack to the same lines; H alpha from NIST packs once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// Five invented transitions in air, Angstrom and eV: the radiative and Stark damping as log10 of
// gamma; van der Waals as log10 gamma6 or the ABO pair sigma.alpha.
const std::string kVald = std::string(R"fx(  4990.00000,  5050.00000,      5,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Damping parameters   Lande  Central
Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'Ti 1',       4999.5030,   0.8260, 1.0,  0.306, 7.920,-6.100, 285.259,  1.060, 0.700, 'QX21 Ti'
'Fe 1',       5001.8630,   3.8810, 1.0, -0.010, 8.270,-5.570, -7.550,  1.400, 0.600, 'QX22 Fe'
'Fe 1',       5005.7110,   3.8840, 1.0, -0.180, 8.390,-5.480, 382.255,  1.200, 0.550, 'QX23 Fe'
'Fe 2',       5018.4400,   2.8910, 1.0, -1.350, 8.510,-6.580, -7.880,  1.330, 0.650, 'QX24 Fe+'
'Ca 1',       5041.6120,   2.5210, 1.0, -0.341, 8.130,-4.790, -7.560,  1.500, 0.300, 'QX25 Ca'
)fx") + vald_closing(true, false);

// MOOG: a title, then 7e10.3 (van der Waals damping in the fifth column) ...
const std::string kMoogFixed = R"fx(Invented lines of the tests, 4990-5050 A
  4999.503      22.0     0.826     0.306   285.259
  5001.863      26.0     3.881    -0.010    -7.550
  5005.711      26.0     3.884    -0.180   382.255
  5018.440      26.1     2.891    -1.350    -7.880
  5041.612      20.0     2.521    -0.341    -7.560
)fx";

// ... or the same numbers separated by blanks.
const std::string kMoogSpaced = R"fx(Invented lines of the tests
4999.503 22.0 0.826 0.306 285.259 0.0 0.0
5001.863 26.0 3.881 -0.010 -7.550 0.0 0.0
5005.711 26.0 3.884 -0.180 382.255 0.0 0.0
5018.440 26.1 2.891 -1.350 -7.880 0.0 0.0
5041.612 20.0 2.521 -0.341 -7.560 0.0 0.0
)fx";

// Turbospectrum: blocks by species; the radiative gamma is 10^Rad. of the extract.
const std::string kTurbospectrum = R"fx('  20.000            '    1       1
'Ca I    '
  5041.612  2.521 -0.341 -7.560    3.0  1.349E+08 'x' 'x' 0.0 1.0 'Ca I  4s4p 3P  4s5s 3S'
'  22.000            '    1       1
'Ti I    '
  4999.503  0.826  0.306  285.259 11.0  8.318E+07 'x' 'x' 0.0 1.0 'Ti I'
'  26.000            '    1       2
'Fe I    '
  5001.863  3.881 -0.010 -7.550    7.0  1.862E+08 'x' 'x' 0.0 1.0 'Fe I'
  5005.711  3.884 -0.180  382.255  9.0  2.455E+08 'x' 'x' 0.0 1.0 'Fe I'
'  26.000            '    2       1
'Fe II   '
  5018.440  2.891 -1.350 -7.880    6.0  3.236E+08 'x' 'x' 0.0 1.0 'Fe II'
)fx";

struct Packed {
  std::vector<PackedLine> lines;
  std::string summary;
};

Packed pack(const std::string& name, const std::string& content, const std::vector<std::string>& options = {}) {
  const PackRun run = pack_text(name, content, options);
  return {packed_records(run.list), run.result.out};
}

// The same lines, recognised by their content, pack to the same records: the van der Waals
// damping from every list, the radiative damping from the extract and the Turbospectrum list, the
// Stark damping from the extract alone (the others do not give it).
TEST(UtilPackListsTest, ValdMoogAndTurbospectrumPackAlike) {
  const Packed vald = pack("star.vald", kVald);
  ASSERT_EQ(vald.lines.size(), 5u);
  struct Case {
    const char* name;
    std::string list;
    bool radiative;
    std::string kind;
  };
  const Case cases[] = {
      {"fixed.moog", kMoogFixed, false, "MOOG line list, fixed columns, air wavelengths above 200 nm"},
      {"spaced.moog", kMoogSpaced, false, "MOOG line list, separated by blanks, air wavelengths above 200 nm"},
      {"lines.ts", kTurbospectrum, true, "Turbospectrum line list, air wavelengths above 200 nm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Packed got = pack(c.name, c.list);
    EXPECT_EQ(got.summary.substr(0, got.summary.find('\n')),
              "read 5 lines from " + std::string(c.name) + " (" + c.kind + ")");
    ASSERT_EQ(got.lines.size(), vald.lines.size());
    for (std::size_t i = 0; i < got.lines.size(); ++i) {
      SCOPED_TRACE(i);
      const PackedLine& want = vald.lines[i];
      EXPECT_EQ(got.lines[i].iwl, want.iwl);
      EXPECT_EQ(got.lines[i].ispc, want.ispc);
      EXPECT_EQ(got.lines[i].ixgf, want.ixgf);
      EXPECT_EQ(got.lines[i].ixen, want.ixen);
      EXPECT_EQ(got.lines[i].ixd1, c.radiative ? want.ixd1 : 0);
      EXPECT_EQ(got.lines[i].ixd2, 0);
      EXPECT_EQ(got.lines[i].ixd3, want.ixd3);
    }
  }
}

// H alpha from NIST: the seven components are packed, the row of the whole multiplet is left out
// and counted; the summary counts where the wavelengths came from.
TEST(UtilPackListsTest, NistMultipletTotalPacksOnce) {
  const Packed once = pack("h1.csv", kNistHAlphaTable, {"--species", "1.00"});
  EXPECT_EQ(once.lines.size(), 7u);
  EXPECT_EQ(once.summary,
            "read 8 lines from h1.csv (NIST ASD table, H I (from --species), vacuum wavelengths)\n"
            "  note: wavelengths: 0 observed, 8 Ritz (where a row gives both with their uncertainties, the more "
            "precise one; otherwise the observed one)\n"
            "packed 7 lines (7 selected for conversion) into out: 656.4522 .. 656.4722 nm (vacuum)\n"
            "left out 1 multiplet total of H I whose 7 components are packed (--keep-multiplet-totals keeps it)\n"
            "largest change by packing: wavelength 0.224 ppm, log gf 9.76e-08 dex, lower energy 0.0425 %, damping 0 %\n");
  const Packed twice = pack("h1.csv", kNistHAlphaTable, {"--species", "1.00", "--keep-multiplet-totals"});
  EXPECT_EQ(twice.lines.size(), 8u);
  EXPECT_EQ(twice.summary.find("multiplet"), std::string::npos) << twice.summary;
}

// A CSV list whose species codes all have a place in the species table only read with the stage
// in tenths is refused, naming the option, unless --species-convention is given: with tenths the
// codes read as meant; with hundredths the lines without a place are left out, after a warning
// at the top of the summary that names the option.
TEST(UtilPackListsTest, SpeciesCodesInTenthsAreNamed) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  const std::string tenths = header + "500.1,26.0,-1,0\n500.2,26.1,-1,0\n500.3,22.1,-1,0\n";
  RunDir dir;
  dir.write_text("moog.csv", tenths);
  const RunResult refused = util(dir, {"pack", "moog.csv", "out"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("moog.csv: 2 lines have species codes without a place in the species table as pack reads "
                             "them, with the stage in hundredths (26.1 as Fe XI), and every code of the list has one "
                             "read with the stage in tenths (26.1 as Fe II), as MOOG line lists write them: pack it "
                             "with --species-convention tenths to read them so, or with --species-convention "
                             "hundredths to leave those lines out"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(dir.exists("out"));

  const Packed as_written = pack("moog.csv", tenths, {"--species-convention", "hundredths"});
  EXPECT_EQ(as_written.summary,
            "warning: every species code of moog.csv has one decimal, and 2 lines read as stages above V (26.1 as Fe "
            "XI): if the list writes the stage in tenths, as MOOG line lists do (26.1 for Fe II), pack it with "
            "--species-convention tenths\n"
            "read 3 lines from moog.csv (CSV)\n"
            "packed 1 line (1 selected for conversion) into out: 500.0999 .. 500.0999 nm (vacuum)\n"
            "left out 2 lines:\n"
            "  1 line of Ti XI (22.10): no place for it in the species table (22.1 reads as stage 10; 22.01 is Ti II)\n"
            "  1 line of Fe XI (26.10): no place for it in the species table (26.1 reads as stage 10; 26.01 is Fe II)\n"
            "largest change by packing: wavelength 0.131 ppm, log gf 6.47e-09 dex, lower energy 0 %, damping 0 %\n");
  const Packed as_meant = pack("moog.csv", tenths, {"--species-convention", "tenths"});
  const Packed hundredths = pack("in.csv", header + "500.1,26.00,-1,0\n500.2,26.01,-1,0\n500.3,22.01,-1,0\n");
  ASSERT_EQ(as_meant.lines.size(), 3u);
  ASSERT_EQ(hundredths.lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(as_meant.lines[i].ispc, hundredths.lines[i].ispc) << i;
  EXPECT_EQ(as_meant.summary.find("warning"), std::string::npos) << as_meant.summary;
}

// A code that names no species as read (6.1: stage 10 of carbon) is refused with the list when
// every code has a place in tenths, wherever it lies; with hundredths named it fails its line.
TEST(UtilPackListsTest, CodesNamingNoSpeciesInTenthsAreRefused) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  const struct {
    const char* name;
    std::string rows;
    const char* as_read;
  } cases[] = {
      {"alone", "500.1,6.1,-1,0\n", "1 line has a species code without a place in the species table as pack reads "
                                    "them, with the stage in hundredths (6.1 as stage 10 of an element with 6 electrons)"},
      {"after an ion in tenths", "500.1,26.1,-1,0\n500.2,6.1,-1,0\n500.3,26.0,-1,0\n", "2 lines have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write_text("moog.csv", header + c.rows);
    const RunResult r = util(dir, {"pack", "moog.csv", "out"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(c.as_read), std::string::npos) << r.err;
    // Hundredths would fail the line, not leave it out: only tenths is offered.
    EXPECT_NE(r.err.find("as MOOG line lists write them: pack it with --species-convention tenths to read them so\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.exists("out"));
    EXPECT_EQ(util(dir, {"pack", "moog.csv", "out", "--species-convention", "tenths"}).exit_status, 0);
    const RunResult named = util(dir, {"pack", "moog.csv", "out", "--species-convention", "hundredths"});
    EXPECT_EQ(named.exit_status, 1);
    EXPECT_NE(named.err.find("column species: unknown species 6.1: stage 10"), std::string::npos) << named.err;
  }
}

// Lists that are not refused: every code has a place as read, or some would have none in tenths
// either; their lines without a place are left out and counted.
TEST(UtilPackListsTest, SpeciesCodesNotAllPlacedInTenthsAreNotRefused) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  const struct {
    const char* name;
    std::string rows;
    std::size_t packed;
    const char* error = "";  // a line's error, for a list refused as bad data
  } cases[] = {
      {"all placed as read", "500.1,26.0,-1,0\n500.2,26.01,-1,0\n", 2},
      {"a code with two decimals beside one in tenths", "500.1,26.1,-1,0\n500.2,26.01,-1,0\n", 1},
      {"Ba IV: no place either way", "500.1,56.03,-1,0\n500.2,26.00,-1,0\n", 1},
      {"a stage in tenths without a place (Ba X)", "500.1,56.9,-1,0\n500.2,26.1,-1,0\n", 0},
      // A code that names no species (6.1) fails at its own line, whatever lies around it.
      {"no species as read, after two decimals", "500.1,26.01,-1,0\n500.2,6.1,-1,0\n", 0, "in.csv:3: column species: "},
      {"no species as read, before two decimals", "500.1,6.1,-1,0\n500.2,26.01,-1,0\n", 0, "in.csv:2: column species: "},
      {"no species either way (He VI)", "500.1,2.5,-1,0\n500.2,26.1,-1,0\n", 0, "in.csv:2: column species: "},
      {"no species as read, before a bad line", "500.1,6.1,-1,0\n500.2,26.1,x,0\n", 0, "in.csv:2: column species: "},
      {"a bad line, before no species as read", "500.1,26.1,x,0\n500.2,6.1,-1,0\n", 0, "in.csv:2: column loggf: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write_text("in.csv", header + c.rows);
    const RunResult r = util(dir, {"pack", "in.csv", "out"});
    EXPECT_EQ(r.exit_status, c.packed > 0 ? 0 : 1) << r.err;
    if (c.packed > 0) {
      EXPECT_EQ(packed_records(dir.read("out")).size(), c.packed);
    }
    EXPECT_EQ(r.err.find("--species-convention tenths to read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace linex::testing
