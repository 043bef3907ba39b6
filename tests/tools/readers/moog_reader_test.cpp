// The MOOG reader through its interface: list text in, the lines, molecules and notes a recording
// sink receives out.
#include "linex-util/readers/moog_reader.h"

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

// Runs the MOOG reader on whole lists held in strings and compares the result with values worked
// out from the listed numbers. Every test goes through read(), which gives each list a fresh sink
// and turns a DataError into text, so one Outcome holds both the lines taken and the refusal. An
// empty error means that the list was read. Good lists are then judged by the sink's contents,
// with one list written in two layouts that must give equal lines, and bad ones by the start of
// their message.
struct Outcome {
  RecordingSink sink;
  std::string error;
};

// The sink is filled by reference, so whatever the reader handed over before a DataError stays in
// the Outcome. Only DataError is caught: another exception leaves read() and fails the test.
Outcome read(const std::string& text, MoogOptions options = {}) {
  Outcome o;
  try {
    // The name given here is the prefix of the expected messages, as in "in.moog:2: ...".
    LineSource source(MemoryInput{"in.moog", text});
    read_moog_lines(source, options, o.sink);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

// MOOG's own layout, 7e10.3: the third line has no damping but an equivalent width, which a
// reading at blanks would take for the damping.
const std::string kFixed =
    "Fe lines for the tests, invented values; 26.1 is Fe II\n"
    "  5001.863      26.0     3.881    -0.010    -7.550\n"
    "  5005.711      26.0     3.884    -0.180   382.255\n"
    "  5018.440      26.1     2.891    -1.350                          25.3\n"
    "  5020.000     106.0     0.500    -2.000               3.465\n"
    "\n"
    "  5022.000 607.01214     0.800    -1.500               7.760\n"
    "  5031.020   56.1135     1.000    -0.500     2.500\n";

// The same lines separated by blanks, as lists written by hand and by scripts are.
const std::string kSpaced =
    "Fe lines for the tests\n"
    "5001.863 26.0 3.881 -0.010 -7.550\n"
    "5005.711\t26.0\t3.884\t-0.180\t382.255\n"
    "5018.440 26.1 2.891 -1.350 0 0 25.3\n"
    "5020.000 106.0 0.500 -2.000 0 3.465\n"
    "5022.000 607.01214 0.800 -1.500 0 7.760\n"
    "5031.020 56.1135 1.000 -0.500 2.500\n";

TEST(MoogReaderTest, FixedColumnsAndBlanksReadAlike) {
  const Outcome fixed = read(kFixed);
  ASSERT_EQ(fixed.error, "");
  EXPECT_EQ(fixed.sink.kind, "MOOG line list, fixed columns, air wavelengths above 200 nm");
  // Six transitions go in and four come out, as 106.0 and 607.01214 go to left_out. The sink keeps
  // a line only once pack_line has accepted it, so this count also shows that all four can be
  // packed.
  ASSERT_EQ(fixed.sink.lines.size(), 4u);
  const PhysicalLine& first = fixed.sink.lines[0];
  // The list is in Angstrom: 5001.863 becomes 500.1863 nm, and only then is it taken from air to
  // vacuum.
  EXPECT_EQ(first.vacuum_nm, air_to_vacuum(500.1863));
  EXPECT_EQ(first.species.z, 26);
  EXPECT_EQ(first.species.stage, 0);
  EXPECT_EQ(first.loggf, -0.010);
  EXPECT_EQ(first.lower_energy, 3.881 * kWavenumbersPerElectronvolt);
  // The slots are the radiative damping first and gamma6 last. A negative damping value is a
  // base-10 logarithm, so -7.550 gives 10^-7.550.
  EXPECT_EQ(first.damping, (std::array<double, 3>{0.0, 0.0, std::pow(10.0, -7.550)}));
  // A value above 20 is a packed ABO pair: 382.255 splits into sigma 382 and alpha 0.255.
  EXPECT_EQ(fixed.sink.lines[1].damping[2], abo_gamma6(382.0, 0.255, atomic_mass(26)));
  EXPECT_EQ(fixed.sink.lines[2].species.stage, 1);
  EXPECT_EQ(fixed.sink.lines[2].damping[2], 0.0);  // none: 25.3 is the equivalent width
  EXPECT_EQ(fixed.sink.lines[3].species.z, 56);
  // In 56.1135 the first decimal is the stage, 1, and the digits 135 after it are the isotope,
  // which survives only in a note.
  EXPECT_EQ(fixed.sink.lines[3].species.stage, 1);
  EXPECT_EQ(fixed.sink.left_out, (std::vector<std::string>{"molecule 106", "molecule 607"}));
  // Only the 2.500 of the last line counts as a factor. The blank damping of 5018.440 means none
  // and must not raise the count.
  EXPECT_EQ(fixed.sink.notes,
            (std::vector<std::string>{
                "van der Waals damping of 1 line given as a factor to Unsold's approximation (a positive value up to "
                "20) packed as none: the packed format holds gamma6 itself",
                "1 line of single isotopes (such as 56.1135) packed as their element's, with their gf as given: the "
                "packed format holds no isotope"}));

  // Without columns a field is known by its position alone, so kSpaced writes zeros where kFixed
  // has blanks: they keep 25.3 in seventh place, as the equivalent width.
  const Outcome spaced = read(kSpaced);
  ASSERT_EQ(spaced.error, "");
  EXPECT_EQ(spaced.sink.kind, "MOOG line list, separated by blanks, air wavelengths above 200 nm");
  ASSERT_EQ(spaced.sink.lines.size(), fixed.sink.lines.size());
  // Exact equality is meant here: both layouts hold the same decimal numbers, so they must give
  // the same doubles.
  for (std::size_t i = 0; i < spaced.sink.lines.size(); ++i) {
    EXPECT_EQ(spaced.sink.lines[i].vacuum_nm, fixed.sink.lines[i].vacuum_nm) << i;
    EXPECT_EQ(spaced.sink.lines[i].lower_energy, fixed.sink.lines[i].lower_energy) << i;
    EXPECT_EQ(spaced.sink.lines[i].damping, fixed.sink.lines[i].damping) << i;
  }
  EXPECT_EQ(spaced.sink.left_out, fixed.sink.left_out);

  // With the option set, 5001.863 Angstrom is only divided by ten and skips the air conversion.
  const Outcome vacuum = read(kFixed, MoogOptions{true});
  ASSERT_EQ(vacuum.sink.lines.size(), 4u);
  EXPECT_EQ(vacuum.sink.lines[0].vacuum_nm, 500.1863);
  EXPECT_EQ(vacuum.sink.kind, "MOOG line list, fixed columns, vacuum wavelengths");
}

// As MOOG reads a list: the first line is the title even where it reads as a transition, and an
// excitation potential above 50 is in cm^-1. Both are said.
TEST(MoogReaderTest, AsMoogReadsIt) {
  const Outcome o = read("5001.863 26.0 3.881 -0.010\n5005.711 26.0 31303.5 -0.180\n");
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.sink.lines.size(), 1u);
  // 31303.5 is above 50 and passes through unscaled, unlike the 3.881 eV of the test above.
  EXPECT_EQ(o.sink.lines[0].lower_energy, 31303.5);
  EXPECT_EQ(o.sink.notes,
            (std::vector<std::string>{"the first line reads as a transition, but a MOOG list's first line is its title: "
                                      "it is not packed, as MOOG does not read it either",
                                      "1 line with an excitation potential above 50, read as cm^-1 as MOOG reads it "
                                      "(such as 31303.5)"}));
}

TEST(MoogReaderTest, BadLinesAreRefused) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Each row breaks one rule. Two sit at a limit: eight values where seven are allowed, and 1.1,
  // which would be hydrogen without its only electron.
  const Case cases[] = {
      {"5001.863 26.0 3.881", "in.moog:2: 3 values, where a MOOG line gives at least four"},
      {"5001.863 26.0 3.881 -0.010 -7.550 0 0 9", "in.moog:2: more than seven values"},
      {"5001.863 26.0 3.8x1 -0.010", "in.moog:2: column excitation potential: malformed number '3.8x1'"},
      {"  5001.863      Fe 1     3.881    -0.010", "in.moog:2: column species: malformed number 'Fe'"},
      {"5001.863 26.0 -3.881 -0.010", "in.moog:2: column excitation potential: negative value -3.881"},
      {"5001.863 1.1 10.199 -0.010", "in.moog:2: column species: unknown species 1.1: stage 1 of an element with 1 "
                                     "electrons"},
      {"5001.863 0.0 3.881 -0.010", "in.moog:2: column species: '0.0' is not a species code such as 26.1 for Fe II"},
      {"5001.863 26.0 3.881 -17.5", "in.moog:2: column log gf: log gf -17.5 is outside the table's range"},
      {"0 26.0 3.881 -0.010", "in.moog:2: column wavelength: wavelength must be positive, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string error = read(std::string("title\n") + c.line + "\n").error;
    // Only the start of the message is compared, so an expected text may stop early. If nothing
    // was refused, error is empty and the comparison fails.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
  }
  // With no line to point at, the message names the input alone.
  EXPECT_EQ(read("").error, "in.moog: empty file, no MOOG line list");
}

}  // namespace
}  // namespace linex::util
