// The VALD reader through its interface: extract text in, the lines and notes a recording sink
// receives out. Fixtures are invented, in the exact shape of VALD3 extracts.
#include "linex-util/readers/vald_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/readers/air_seam.h"
#include "linex-util/readers/line_units.h"
#include "support/line_list_fixtures.h"
#include "tools/readers/recording_sink.h"

namespace linex::util {
namespace {

using testing::gzip_of;
using testing::vald_closing;
using testing::with_crlf;

// The sink sits outside the try block of read, so what the reader handed over before a DataError
// is still in it beside the message. A test has to look at `error` first: a sink with some lines
// does not mean that the extract was read to its end.
struct Outcome {
  RecordingSink sink;
  std::string error;  // the DataError's message, "" when the extract was read
};

// The input is named "in.vald", and the expected messages below start with that name. Only
// DataError becomes an outcome; another exception leaves this function and fails the test that
// called it.
Outcome read(const std::string& text) {
  Outcome o;
  try {
    // The source is made inside the try as well, so that bytes refused by LineSource itself, such
    // as gzip data cut short, are reported like an error of the reader.
    LineSource source(MemoryInput{"in.vald", text});
    read_vald_lines(source, o.sink);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

// The first line of an extract stellar announcing `lines` lines, and the labels of the short
// layout in air Angstrom and eV.
std::string stellar_short_header(int lines) {
  // The text comes to 107 characters with a count of up to six digits, so 160 leaves room; a
  // longer wording must still fit, since snprintf would cut it and lose the line end without a
  // sign.
  char region[160];
  std::snprintf(region, sizeof region,
                "  1990.00000,  6600.00000, %6d,   1234, 1.0, Wavelength region, lines selected, lines processed, "
                "Vmicro\n",
                lines);
  return std::string(region) +
         "                                                                    Damping parameters   Lande  Central\n"
         "Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n";
}

// One transition of the short layout, at `wavelength` as listed.
std::string short_line(const char* species, const char* wavelength) {
  // The wavelength is pasted in as text, so a test controls the digits the reader sees and can
  // pass "1e308" or "-1". The other values and the reference are the same for each species. With a
  // wavelength of nine characters the reference opens at character 86, and CutExtracts relies on
  // that when it keeps 120 characters.
  char line[200];
  std::snprintf(line, sizeof line,
                "%-13s %s,   2.8914, 1.0, -3.372, 8.480,-6.530, -7.880,  1.330, 0.400, '   5 wl:QX14   5 QX14 "
                "  8 gf:QX08   5 QX14 Fe            '\n",
                (std::string("'") + species + "',").c_str(), wavelength);
  return line;
}

const std::string kThreeLines =
    short_line("Fe 2", "6516.0766") + short_line("Fe 1", "6574.2262") + short_line("Ti 1", "6554.2230");

// The doubles are compared exactly: the same digits in another wrapping must give the same bits,
// not just close ones. The notes count too, so a twin that is read correctly but draws an extra
// warning fails.
void expect_same_lines(const RecordingSink& got, const RecordingSink& want) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
  // helper; the calling test goes on with its next twin.
  ASSERT_EQ(got.lines.size(), want.lines.size());
  for (std::size_t i = 0; i < got.lines.size(); ++i) {
    EXPECT_EQ(got.lines[i].species.z, want.lines[i].species.z);
    EXPECT_EQ(got.lines[i].species.stage, want.lines[i].species.stage);
    EXPECT_EQ(got.lines[i].vacuum_nm, want.lines[i].vacuum_nm);
    EXPECT_EQ(got.lines[i].loggf, want.lines[i].loggf);
    EXPECT_EQ(got.lines[i].lower_energy, want.lines[i].lower_energy);
    EXPECT_EQ(got.lines[i].damping, want.lines[i].damping);
  }
  EXPECT_EQ(got.notes, want.notes);
  EXPECT_EQ(got.kind, want.kind);
}

// Whatever follows the line data in the shape VALD writes it, the lines are read and nothing
// after them is; Windows line endings, a last line without its line end and gzip read alike.
TEST(ValdReaderTest, ClosingSections) {
  struct Case {
    const char* name;
    std::string extract;
    std::size_t lines;
  };
  const std::string long_header =
      "                                                                    Lande factors        Damping parameters\n"
      "Elm Ion       WL_vac(nm)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   Rad.  Stark   "
      "Waals\n";
  // One transition of the long layout takes four input lines: the values, the lower level, the
  // upper level and the references. Two of them are eight lines of text but two lines in the sink.
  const std::string long_transition =
      "'Fe 2',       651.78770, -3.372, 23320.714, 3.5, 38663.133, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,\n"
      "'  LS                               3d6.(5D).4s b4F'\n"
      "'  LS                              3d6.(5D).4p z4D*'\n"
      "'_          QX02   QX02   QX03   QX03   QX03   QX03 Fe+'\n";
  // The rows without a region line announce no count, so nothing can be compared with the number
  // of lines held. The others announce just what they hold, 3 or 1, because a difference would add
  // a note and the test expects none.
  const Case cases[] = {
      {"stellar, scaled", stellar_short_header(3) + kThreeLines + vald_closing(true, true), 3},
      {"stellar, not scaled", stellar_short_header(3) + kThreeLines + vald_closing(true, false), 3},
      {"all, short layout", stellar_short_header(3).substr(stellar_short_header(3).find('\n') + 1) + kThreeLines +
                                vald_closing(false, false),
       3},
      {"all, long layout, scaled", long_header + long_transition + long_transition + vald_closing(false, true), 2},
      {"stellar, long layout", "  6500.00000,  6600.00000,      1,   1234, 1.0,\n" + long_header + long_transition +
                                   vald_closing(true, true),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = read(c.extract);
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.sink.lines.size(), c.lines);
    EXPECT_EQ(plain.sink.notes, std::vector<std::string>{});
    std::string unended = c.extract;
    // This drops the last character, so each extract in the table has to end with a line end;
    // otherwise the twin would lose a character of its text instead.
    unended.pop_back();
    // Each twin is judged against the plain reading, not against the table, so the table needs the
    // expected values only once. The CRLF twin of `unended` also shows that a last line lacking
    // its end is no trouble when the others end in two characters.
    for (const auto& [twin, text] : {std::pair{"CRLF", with_crlf(c.extract)},
                                     std::pair{"no last line end", unended},
                                     std::pair{"CRLF, no last line end", with_crlf(unended)},
                                     std::pair{"gzip", gzip_of(c.extract)},
                                     std::pair{"gzip of CRLF", gzip_of(with_crlf(c.extract))}}) {
      SCOPED_TRACE(twin);
      const Outcome o = read(text);
      ASSERT_EQ(o.error, "");
      expect_same_lines(o.sink, plain.sink);
    }
  }
}

// An extract is cut short when it ends before its closing sections and holds fewer lines than
// its first line announces, or none: refused. VALD's own cut (its WARNING) and a first line that
// counts more lines than a whole extract holds are notes.
TEST(ValdReaderTest, CutExtracts) {
  struct Case {
    const char* name;
    std::string extract;
    // Compared as a prefix, so a row may leave out the tail of a long message. The notes of a row
    // with an error are not compared.
    const char* error;  // "" when it is read
    std::vector<std::string> notes;
  };
  // Without the region line no count is announced, so the message for this extract can only say
  // that it holds no line.
  const std::string all_labels = stellar_short_header(3).substr(stellar_short_header(3).find('\n') + 1);
  // It goes before the region line. The rows that use it announce 5 lines and hold 3, yet expect
  // no note about the count: VALD's own warning already accounts for the difference.
  const std::string warning = " WARNING: Output was truncated to 2 lines\n";
  const Case cases[] = {
      {"fewer lines, no closing sections", stellar_short_header(3) + kThreeLines.substr(0, kThreeLines.rfind("'Ti")),
       "in.vald: the extract is cut short: its first line announces 3 lines and it holds 2 lines, and it ends before "
       "its closing sections (model, abundances, references); fetch it again",
       {}},
      {"the header whole, no line", stellar_short_header(3),
       "in.vald: the extract is cut short: its first line announces 3 lines and it holds no line, and it ends before "
       "its closing sections (model, abundances, references); fetch it again",
       {}},
      {"extract all, the header whole, no line", all_labels,
       "in.vald: the extract is cut short: it holds no line, and it ends before its closing sections", {}},
      {"cut inside the last line", stellar_short_header(3) + kThreeLines.substr(0, kThreeLines.rfind(" 8.480")),
       "in.vald:6: the extract ends inside this line (6 fields, but the column labels name 10): it is cut short; its "
       "first line announces 3 lines and it holds 2 whole lines; fetch it again",
       {}},
      {"cut inside the last reference", stellar_short_header(3) + kThreeLines.substr(0, kThreeLines.rfind("QX14")),
       "in.vald:6: the extract ends inside this line (the reference has no closing quote): it is cut short", {}},
      {"a reference without its closing quote",
       stellar_short_header(3) + short_line("Fe 2", "6516.0766").substr(0, 120) + "\n" + kThreeLines +
           vald_closing(true, true),
       "in.vald:4: the reference has no closing quote (a line cut short?)", {}},
      {"fewer lines, closing sections there", stellar_short_header(4) + kThreeLines + vald_closing(true, true), "",
       {"the extract's first line announces 4 lines, but it holds 3: it may be cut short"}},
      {"all lines, no closing sections", stellar_short_header(3) + kThreeLines, "",
       {"the extract ends without its closing sections (the references): it may be cut short"}},
      {"cut by VALD, closing sections there", warning + stellar_short_header(5) + kThreeLines + vald_closing(true, true),
       "", {"VALD cut this extract short ('WARNING: Output was truncated to 2 lines'): lines beyond those are missing"}},
      {"cut by VALD and on the way", warning + stellar_short_header(5) + kThreeLines, "",
       {"VALD cut this extract short ('WARNING: Output was truncated to 2 lines'): lines beyond those are missing",
        "the extract ends without its closing sections (the references): it may be cut short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.extract);
    // An empty string is a prefix of any message, so the prefix comparison below would pass
    // whatever the error was. Rows that should be read need this branch of their own.
    if (*c.error == '\0') {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.sink.notes, c.notes);
    } else {
      EXPECT_EQ(o.error.substr(0, std::string(c.error).size()), c.error);
    }
    // The same, compressed, and a compressed file cut inside its gzip data.
    EXPECT_EQ(read(gzip_of(c.extract)).error, o.error);
  }
  // A gzip member ends in an 8-byte trailer, the checksum and the length. Taking off 9 bytes
  // removes it and the last byte of the compressed data too. The error must name the gzip data,
  // not the extract's missing sections.
  const std::string whole = gzip_of(stellar_short_header(3) + kThreeLines + vald_closing(true, true));
  EXPECT_EQ(read(whole.substr(0, whole.size() - 9)).error, "in.vald: the gzip data ends before its end: the file is cut short");
}

// Air extracts across 200 nm: below the overlap vacuum, from 200 nm on air; in the overlap the
// order decides (the vacuum values come first), then the level energies of the long layout,
// and otherwise the value is taken as vacuum, with a note.
TEST(ValdReaderTest, TheSeamAt200nm) {
  // A line at 200 nm in vacuum has this wavelength in air, so it is the lower edge of the overlap:
  // a listed value from here to 200 nm could be either. The check ties the computed edge to the
  // 199.9352 written into the expected notes.
  const double low = vacuum_to_air(200.0);
  ASSERT_NEAR(low, 199.9352, 1e-4);
  const auto air = [](double nm) { return air_to_vacuum(nm); };
  const std::string overlap = "listed between 199.9352 and 200 nm, where air and vacuum values overlap";
  struct Case {
    const char* name;
    std::vector<const char*> listed;  // Angstrom, in the extract's order
    std::vector<double> vacuum_nm;
    std::vector<std::string> notes;
  };
  // In the first row 199.96 and 199.99 nm rise, then the list falls back to 199.9452: the air
  // values begin there. So 2 are vacuum and 2 air, while 199.9, 200.0 and 200.1 lie outside the
  // overlap and are not counted. In the last row nothing falls back, so 199.94 and 199.96 stay
  // vacuum with a note, and only 200.3 is converted.
  const Case cases[] = {
      {"the order decides",
       {"1999.0000", "1999.6000", "1999.9000", "1999.4520", "1999.8519", "2000.0000", "2001.0000"},
       {199.9, 199.96, 199.99, air(199.9452), air(199.98519), air(200.0), air(200.1)},
       {"4 lines " + overlap + ": 2 read as air, 2 as vacuum, as the order of the extract's lines or their level "
                               "energies tell"}},
      {"a lone line", {"1999.5000"}, {199.95},
       {"1 line " + overlap + ", read as vacuum: neither the order of the extract's lines nor level energies tell "
                              "which it is"}},
      {"rising values decide nothing", {"1999.4000", "1999.6000", "2003.0000"}, {199.94, 199.96, air(200.3)},
       {"2 lines " + overlap + ", read as vacuum: neither the order of the extract's lines nor level energies tell "
                               "which they are"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines;
    for (const char* w : c.listed) lines += short_line("Fe 2", w);
    // The announced count follows the table, so that no note about missing lines mixes with the
    // notes on the overlap.
    const Outcome o = read(stellar_short_header(static_cast<int>(c.listed.size())) + lines + vald_closing(true, true));
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(o.sink.lines.size(), c.vacuum_nm.size());
    // The listed values are in Angstrom and the expected ones in nanometres, so the last bits may
    // differ by the rounding of the conversion; DOUBLE_EQ allows for that.
    for (std::size_t i = 0; i < c.vacuum_nm.size(); ++i) EXPECT_DOUBLE_EQ(o.sink.lines[i].vacuum_nm, c.vacuum_nm[i]) << i;
    EXPECT_EQ(o.sink.notes, c.notes);
  }

  // A lone line of the long layout: its levels (E_up - E_low, the vacuum wavenumber) decide.
  const std::string long_header =
      "Elm Ion       WL_air(A)   log gf* E_low(eV) J lo  E_up(eV) J up  lower  upper   mean   Rad.  Stark   Waals\n";
  // Only the listed wavelength and the upper energy vary. Both transitions below list 1999.4520,
  // so the order cannot separate them.
  const auto long_transition = [](const char* listed, const char* upper) {
    return "'Fe 2',       " + std::string(listed) + ", -3.372,  2.8914, 3.5, " + upper +
           ", 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,\n"
           "'  LS                               3d6.(5D).4s b4F'\n"
           "'  LS                              3d6.(5D).4p z4D*'\n"
           "'_          QX02   QX02   QX03   QX03   QX03   QX03 Fe+'\n";
  };
  // 2.8914 eV + 10^7 / 200.0100 nm in eV (6.1990 eV), and + 10^7 / 199.9452 nm.
  const Outcome by_levels = read(long_header + long_transition("1999.4520", " 9.0903") +
                                 long_transition("1999.4520", " 9.0923") + vald_closing(false, false));
  ASSERT_EQ(by_levels.error, "");
  ASSERT_EQ(by_levels.sink.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(by_levels.sink.lines[0].vacuum_nm, air(199.9452));
  EXPECT_DOUBLE_EQ(by_levels.sink.lines[1].vacuum_nm, 199.9452);
}

// Values no line has are refused with their line and column.
TEST(ValdReaderTest, ValuesThatCannotBeALine) {
  struct Case {
    const char* wavelength;
    const char* error;
  };
  // The first two are valid doubles, so it is the range check that has to refuse them. 9.9999
  // Angstrom is 0.99999 nm, just under the lower limit: the message quotes the value as listed but
  // the limits in nanometres. A negative value gets its own message.
  const Case cases[] = {
      {"1e308", "in.vald:4: column WL_air(A): wavelength 1e308 is outside the range pack takes, 1 nm .. 1e7 nm"},
      {"1e-300", "in.vald:4: column WL_air(A): wavelength 1e-300 is outside the range pack takes"},
      {"9.9999", "in.vald:4: column WL_air(A): wavelength 9.9999 is outside the range pack takes"},
      {"-1", "in.vald:4: column WL_air(A): wavelength must be positive, got -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wavelength);
    const Outcome o = read(stellar_short_header(1) + short_line("Fe 2", c.wavelength) + vald_closing(true, true));
    EXPECT_EQ(o.error.substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
}  // namespace linex::util

namespace linex::util {
namespace {

// Each line's references, from the reference field's N CODE pairs in the order of the layout's
// columns; the References section's texts by number; the remark on isotopic scaling.
TEST(ValdReaderTest, ReferencesOfEachLine) {
  struct Case {
    const char* name;
    std::string extract;
    // In RecordingSink's form: the input line, then quantity=number code for each citation. A line
    // without citations is the bare "4:".
    std::vector<std::string> sources;
  };
  // It ends in ", " ready for a reference field; the row without one takes those two characters
  // off again.
  const std::string fe_line = "'Fe 1',       5001.8630,   3.8810, 1.0, -0.010, 8.270,-5.570, -7.550,  1.400, 0.600, ";
  const std::string long_header =
      "Elm Ion       WL_vac(nm)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   Rad.  Stark   "
      "Waals\n";
  const std::string long_line =
      "'Fe 2',       651.78770, -3.372, 23320.714, 3.5, 38663.133, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,\n"
      "'  LS                               3d6.(5D).4s b4F'\n"
      "'  LS                              3d6.(5D).4p z4D*'\n";
  // Pairs are matched to quantities by position, and the short layout has log_gf third where the
  // long one has it second. One "wl:" comes off the first code and one "gf:" off the second, so
  // "wl:gf:MC" and "gf:gf:MC" both become gf:MC, and a third "gf:MC" stays whole. In "QX01 wl:QX01
  // Fe" the second code keeps its "wl:", missing numbers read as 0, and the species at the end is
  // no code.
  const Case cases[] = {
      {"short layout: seven pairs, the prefixes of the first two dropped",
       stellar_short_header(1) + fe_line +
           "'   1 wl:K07   2 gf:BWL   1 K07   3 K14   3 K14   3 K14   1 K07 Fe'\n",
       {"4: wavelength=1 K07, lower_energy=2 BWL, log_gf=1 K07, radiative_damping=3 K14, stark_damping=3 K14, "
        "waals_damping=3 K14, lande=1 K07"}},
      {"a code that holds a colon itself",
       stellar_short_header(1) + fe_line + "'  17 wl:gf:MC  17 gf:gf:MC  17 gf:MC Ce'\n",
       {"4: wavelength=17 gf:MC, lower_energy=17 gf:MC, log_gf=17 gf:MC"}},
      {"codes without numbers, the species last", stellar_short_header(1) + fe_line + "'QX01 wl:QX01 Fe'\n",
       {"4: wavelength=0 QX01, lower_energy=0 wl:QX01"}},
      {"no reference field", stellar_short_header(1) + fe_line.substr(0, fe_line.size() - 2) + "\n", {"4:"}},
      {"long layout: the fourth line, the order of its columns",
       long_header + long_line + "'_           4 K07   5 K09   4 K07   4 K07   6 BWL   6 BWL   7 KP   7 KP   7 KP Fe+'\n",
       {"2: wavelength=4 K07, log_gf=5 K09, lower_energy=4 K07, upper_energy=4 K07, lower_lande=6 BWL, "
        "upper_lande=6 BWL, radiative_damping=7 KP, stark_damping=7 KP, waals_damping=7 KP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The added entry continues the References section with a jump from 2 to 17, so the texts must
    // be filed under their printed number, not their position.
    const Outcome o = read(c.extract + vald_closing(false, true) + " 17. Ce 2: DREAM data\n");
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.sink.sources, c.sources);
    EXPECT_EQ(o.sink.scaled, true);
    EXPECT_EQ(o.sink.reference_texts,
              (std::map<std::uint32_t, std::string>{{1, "QX01: an invented reference for the tests"},
                                                    {2, "QX02: another invented reference, with a comma, and 'quotes'"},
                                                    {17, "Ce 2: DREAM data"}}));
  }
  // The closing is written out here because the remark contains "scaled" in both its forms; the
  // reader has to notice the NOT.
  const Outcome not_scaled = read(stellar_short_header(1) + fe_line + "'QX01 Fe'\n" +
                                  "* oscillator strengths were NOT scaled by the solar isotopic ratios.\n References:\n");
  EXPECT_EQ(not_scaled.sink.scaled, false);
  // Without any remark the value stays unset, which is a different answer from false: the extract
  // does not say.
  EXPECT_EQ(read(stellar_short_header(1) + fe_line + "'QX01 Fe'\n" + vald_closing(false, false)).sink.scaled,
            std::nullopt);
}

}  // namespace
}  // namespace linex::util
