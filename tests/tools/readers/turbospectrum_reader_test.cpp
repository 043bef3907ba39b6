// The Turbospectrum reader through its interface: list text in, the lines, molecules and notes a
// recording sink receives out.
#include "linex-util/readers/turbospectrum_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/readers/abo_broadening.h"
#include "linex-util/readers/atomic_mass.h"
#include "linex-util/readers/line_units.h"
#include "tools/readers/recording_sink.h"

namespace linex::util {
namespace {

// Runs the Turbospectrum reader on lists held in strings, where the species stands in the two
// lines that open a block and not on each transition. read() gives every list a fresh sink and
// turns a DataError into text, so a test sees either what was taken or why the list was refused.
// One list of three blocks covers species, units, damping and molecules, and a table of broken
// lists covers the block structure and its numbers.
struct Outcome {
  RecordingSink sink;
  std::string error;
};

// Lines handed over before a DataError remain in the sink, so a filled sink alone does not mean
// that the list was read to its end.
Outcome read(const std::string& text, TurbospectrumOptions options = {}) {
  Outcome o;
  try {
    LineSource source(MemoryInput{"in.ts", text});
    read_turbospectrum_lines(source, options, o.sink);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

// Three blocks: Fe I with level designations, equivalent widths and comments, a molecule, and
// Fe II with the six numbers alone.
const std::string kList =
    "'  26.000            '    1       3\n"
    "'Fe I    '\n"
    "  4800.648  4.120 -1.029  8.000    2.0  1.0E+08 'x' 'x' 0.0 1.0 'Fe I  LS'\n"
    "  4802.880  3.642 -1.510 -7.510    9.0  2.19E+08 '3d7.(4F).4p z5G*' '3d7.(4F).5s e5F' 0.0 1.0 'Fe I'\n"
    "  4807.708  3.368 -2.150  357.240  7.0  0.00E+00 'x' 'x' 0.0 1.0 'Fe I'\n"
    "'0607.012014         '    1       2\n"
    "'CN                 '\n"
    "  4801.000  0.400 -3.000  0.000   2.0 0.0 'X2' 'B2' 0.0 1.0 'CN'\n"
    "  4801.500  0.410 -3.200  0.000   2.0 0.0 'X2' 'B2' 0.0 1.0 'CN'\n"
    "'  26.000            '    2       1\n"
    "'Fe II   '\n"
    "  4808.148  2.891 -2.620 -7.880    4.0  3.02E+08\n";

TEST(TurbospectrumReaderTest, BlocksOfSpecies) {
  const Outcome o = read(kList);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.sink.kind, "Turbospectrum line list, air wavelengths above 200 nm");
  ASSERT_EQ(o.sink.lines.size(), 4u);
  const PhysicalLine& first = o.sink.lines[0];
  EXPECT_EQ(first.vacuum_nm, air_to_vacuum(480.0648));
  EXPECT_EQ(first.species.z, 26);
  // The header counts stages from 1 for the neutral atom, while Species counts from 0: "26.000 ...
  // 1" is stage 0, and the last block's 2 is stage 1.
  EXPECT_EQ(first.species.stage, 0);
  EXPECT_EQ(first.loggf, -1.029);
  EXPECT_EQ(first.lower_energy, 4.120 * kWavenumbersPerElectronvolt);
  // The radiative gamma as listed; an enhancement factor (8.000) is no gamma6: none.
  EXPECT_EQ(first.damping, (std::array<double, 3>{1.0e8, 0.0, 0.0}));
  // The two dampings use different scales: the radiative one is listed as it is, 2.19E+08, and the
  // negative van der Waals value is a logarithm, 10^-7.510.
  EXPECT_EQ(o.sink.lines[1].damping, (std::array<double, 3>{2.19e8, 0.0, std::pow(10.0, -7.510)}));
  // 357.240 is above 20, so it is an ABO pair, sigma 357 and alpha 0.240. A listed radiative
  // damping of 0.00E+00 stays zero.
  EXPECT_EQ(o.sink.lines[2].damping, (std::array<double, 3>{0.0, 0.0, abo_gamma6(357.0, 0.240, atomic_mass(26))}));
  EXPECT_EQ(o.sink.lines[3].species.stage, 1);
  EXPECT_EQ(o.sink.lines[3].damping, (std::array<double, 3>{3.02e8, 0.0, std::pow(10.0, -7.880)}));
  // A molecule is reported once for each of its lines, not once for its block.
  EXPECT_EQ(o.sink.left_out, (std::vector<std::string>{"molecule 607", "molecule 607"}));
  // Only the factor 8.000 is counted. The CN lines' 0.000 adds nothing.
  EXPECT_EQ(o.sink.notes, std::vector<std::string>{"van der Waals damping of 1 line given as a factor to Unsold's "
                                                   "approximation (a positive value up to 20) packed as none: the "
                                                   "packed format holds gamma6 itself"});

  const Outcome vacuum = read(kList, TurbospectrumOptions{true});
  ASSERT_EQ(vacuum.sink.lines.size(), 4u);
  // 4800.648 Angstrom divided by ten, with no air conversion.
  EXPECT_EQ(vacuum.sink.lines[0].vacuum_nm, 480.0648);
}

TEST(TurbospectrumReaderTest, BadListsAreRefused) {
  const std::string fe = "'  26.000            '    1       1\n'Fe I    '\n";
  struct Case {
    std::string list;
    const char* error;
  };
  const Case cases[] = {
      {kList.substr(0, kList.find("  4807")),
       "in.ts:1: the list ends inside the block of 26.000 opened here: it announces 3 lines and holds 2; the list is "
       "cut short"},
      {"'  26.000            '    1       1\n", "in.ts:1: the list ends inside the block of 26.000 opened here"},
      {"  4800.648  4.120 -1.029  8.000    2.0  1.0E+08\n", "in.ts:1: expected the line that opens a block"},
      {"'  26.000  '  1\n'Fe I'\n", "in.ts:1: expected the line that opens a block"},
      {"'  26.000  '  27  1\n'Fe I'\n", "in.ts:1: unknown species: ionisation stage 27 of 26.000"},
      {"'  26.000  '  1  1\n  4800.648  4.120 -1.029  8.000    2.0  1.0E+08\n",
       "in.ts:2: expected the quoted name of the species of the block opened at line 1"},
      {fe + "  4800.648  4.120 -1.029  8.000    2.0 'x' 'x'\n", "in.ts:3: 5 numbers before the quoted fields"},
      {fe + "  4800.648  4.120 -1.029  8.000    2.0  1.0E+O8\n",
       "in.ts:3: column radiative damping: malformed number '1.0E+O8'"},
      {fe + "  4800.648  4.120 -1.029  8.000    2.0  -1.0E+08\n", "in.ts:3: column radiative damping: negative value"},
      {"", "in.ts: empty file, no Turbospectrum line list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const std::string error = read(c.list).error;
    // The expected text may be just the beginning of the message. A list that is wrongly accepted
    // leaves error empty and fails here too.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
}  // namespace linex::util
