// The NIST reader through its interface: table text in, the lines and notes a recording sink
// receives out.
#include "linex-util/readers/nist_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/readers/line_units.h"
#include "support/line_list_fixtures.h"
#include "tools/readers/recording_sink.h"

namespace linex::util {
namespace {

struct Outcome {
  RecordingSink sink;
  std::string error;
};

Outcome read(const std::string& text, NistOptions options = {}) {
  Outcome o;
  try {
    LineSource source(MemoryInput{"in.csv", text});
    read_nist_lines(source, options, o.sink);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

constexpr const char* kHeader = "element,sp_num,obs_wl_air(nm),ritz_wl_air(nm),Aki(s^-1),log_gf,Ei(cm-1),Ek(cm-1),g_i,g_k\n";

// NIST gives air wavelengths from 200 to 2000 nm of vacuum wavelength. In the overlap below
// 200 nm the levels (Ek - Ei) decide, else the table's order, else vacuum; in the gap below
// 2000 nm the levels decide, else air.
TEST(NistReaderTest, TheSeamsAt200And2000nm) {
  const auto air = [](double nm) { return air_to_vacuum(nm); };
  const std::string table = std::string(kHeader) +
                            // The levels decide: 10^7 / (Ek - Ei) is 200.0100 nm, then 199.9452 nm.
                            "Fe,2,199.94520,,,-1.000,1000.000,50997.500,8,6\n"
                            "Fe,2,199.94520,,,-1.000,1000.000,51013.704,8,6\n"
                            "Fe,2,250.00000,,,-1.000,1000.000,,8,6\n"
                            // No upper level: the order decides.
                            "Fe,2,\"199.96000\",,,-1.000,1000.000,,8,6\n"
                            "Fe,2,,\"199.99000\",,-1.000,1000.000,,8,6\n"
                            "Fe,2,199.94520,,,-1.000,1000.000,,8,6\n"
                            "Fe,2,1999.00000,,,-1.000,1000.000,,8,6\n"
                            // In the gap: the levels (10^7 / 5001.0002 cm^-1 = 1999.6 nm in vacuum), else air.
                            "Fe,2,1999.60000,,,-1.000,1000.000,6001.000,8,6\n"
                            "Fe,2,1999.60000,,,-1.000,1000.000,,8,6\n"
                            "Fe,2,2000.50000,,,-1.000,1000.000,,8,6\n";
  const std::vector<double> want = {air(199.9452), 199.9452, air(250.0), 199.96,          199.99,
                                    air(199.9452), air(1999.0), 1999.6,  air(1999.6), 2000.5};
  const Outcome o = read(table);
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.sink.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(o.sink.lines[i].vacuum_nm, want[i]) << i;
  EXPECT_EQ(o.sink.notes,
            (std::vector<std::string>{
                "5 lines listed between 199.9352 and 200 nm, where air and vacuum values overlap: 2 read as air, 3 as "
                "vacuum, as the order of the table's lines or their level energies tell",
                "2 lines listed between 1999.4541 and 2000 nm, where the table should give neither air nor vacuum "
                "values: 0 read as air and 1 as vacuum by their level energies, 1 read as air",
                "wavelengths: 9 observed, 1 Ritz (where a row gives both with their uncertainties, the more precise "
                "one; otherwise the observed one)"}));

  // Windows line endings, tabs, a last line without its end and gzip read alike.
  std::string tabs = table;
  for (char& c : tabs) c = c == ',' ? '\t' : c;
  tabs.pop_back();
  for (const std::string& twin : {testing::with_crlf(tabs), testing::gzip_of(testing::with_crlf(table))}) {
    const Outcome t = read(twin);
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.sink.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(t.sink.lines[i].vacuum_nm, o.sink.lines[i].vacuum_nm);
    EXPECT_EQ(t.sink.notes, o.sink.notes);
  }
}

// gf from A_ki and g_k when log_gf is empty; values no transition has are refused.
TEST(NistReaderTest, GfFromAkiAndRefusedValues) {
  const Outcome o = read(std::string(kHeader) + "Fe,2,,651.60766,1.1112e+04,,23320.714,38663.133,8,6\n");
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.sink.lines.size(), 1u);
  const double angstrom = air_to_vacuum(651.60766) * 10.0;
  EXPECT_DOUBLE_EQ(o.sink.lines[0].loggf, std::log10(1.4992e-16 * angstrom * angstrom * 6 * 1.1112e4));

  struct Case {
    const char* row;
    const char* error;
  };
  const Case cases[] = {
      {"Fe,2,,651.60766,1.1112e+04,,23320.714,,8,-6\n", "in.csv:2: column g_k: must be positive, got -6"},
      {"Fe,2,,651.60766,1.1112e+04,,23320.714,,8,0\n", "in.csv:2: column g_k: must be positive, got 0"},
      {"Fe,2,,651.60766,-1.1e+04,,23320.714,,8,6\n", "in.csv:2: column Aki(s^-1): negative value -1.1e+04"},
      {"Fe,2,1e308,,,-1.0,0,,8,6\n", "in.csv:2: column obs_wl_air(nm): wavelength 1e308 is outside the range"},
      {"Fe,2,1e-300,,,-1.0,0,,8,6\n", "in.csv:2: column obs_wl_air(nm): wavelength 1e-300 is outside the range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const Outcome r = read(std::string(kHeader) + c.row);
    EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error);
  }
}

// --species is for tables of one spectrum; a table of several names each line's spectrum.
TEST(NistReaderTest, SpeciesOptionNotUsedIsANote) {
  const Outcome o = read(std::string(kHeader) + "Fe,2,650.0,,,-1.0,0,,8,6\n", NistOptions{Species{22, 0}});
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.sink.lines.size(), 1u);
  EXPECT_EQ(o.sink.lines[0].species.z, 26);
  ASSERT_FALSE(o.sink.notes.empty());
  EXPECT_EQ(o.sink.notes[0], "--species not used: the table names the spectrum of each line (element, sp_num)");
}

// The rows of kNistHAlphaTable, header first.
std::vector<std::string> h_alpha_rows() {
  std::vector<std::string> rows;
  std::string text = testing::kNistHAlphaTable;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    rows.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return rows;
}

// A row without J on either side stands for a whole multiplet: left out where its components are
// packed (every level of the multiplet reached, its wavelength among theirs), wherever it stands
// in the table; kept, with a note, where they are not all there, and with --keep-multiplet-totals.
TEST(NistReaderTest, MultipletTotals) {
  const std::vector<std::string> rows = h_alpha_rows();
  ASSERT_EQ(rows.size(), 9u);
  const auto table = [&](std::initializer_list<std::size_t> picked) {
    std::string t = rows[0];
    for (const std::size_t i : picked) t += rows[i];
    return t;
  };
  const std::string kept_note =
      "kept 1 multiplet total of H I (a row without J standing for a whole multiplet): the table does not hold all "
      "of its components";
  struct Case {
    const char* name;
    std::string table;
    bool keep;
    std::size_t lines;
    std::vector<std::string> totals;
    std::string note;  // besides the count of wavelengths
  };
  const Case cases[] = {
      {"the whole table", testing::kNistHAlphaTable, false, 7, {"1.00 with 7 components"}, ""},
      {"the total first", table({6, 1, 2, 3, 4, 5, 7, 8}), false, 7, {"1.00 with 7 components"}, ""},
      {"an unclassified line names no levels: no total",
       std::string(testing::kNistHAlphaTable) +
           "\"=\"\"656.4700\"\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"-2.000\",\"D\",\"82259.2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n",
       false, 8, {"1.00 with 7 components"}, ""},
      {"--keep-multiplet-totals", testing::kNistHAlphaTable, true, 8, {}, ""},
      {"without the 3d levels", table({2, 3, 4, 6, 8}), false, 5, {},
       kept_note + "; 4 of its components are packed beside, counting twice"},
      {"without the component of 3d 5/2", table({1, 2, 3, 4, 6, 7, 8}), false, 7, {},
       kept_note + "; 6 of its components are packed beside, counting twice"},
      {"the total alone", table({6}), false, 1, {}, kept_note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.table, NistOptions{Species{1, 0}, c.keep});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.sink.lines.size(), c.lines);
    EXPECT_EQ(o.sink.multiplet_totals, c.totals);
    std::vector<std::string> notes = o.sink.notes;
    ASSERT_FALSE(notes.empty());
    notes.pop_back();  // the count of wavelengths
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
  }
}

// Where a row gives both wavelengths with their uncertainties, the more precise one is packed
// (the observed one on a tie); otherwise the observed one, else the Ritz one. The summary counts
// them.
TEST(NistReaderTest, TheMorePreciseWavelength) {
  struct Case {
    const char* row;  // obs, unc_obs, ritz, unc_ritz
    double nm;
  };
  const Case cases[] = {
      {"656.460,0.003,656.4632,0.0007", 656.4632}, {"656.460,0.0007,656.4632,0.003", 656.460},
      {"656.460,0.001,656.4632,0.001", 656.460},   {"656.460,,656.4632,0.0007", 656.460},
      {"656.460,0.003,656.4632,", 656.460},        {",,656.4632,0.0007", 656.4632},
      {"656.460,0.003,,", 656.460},
  };
  std::string table = "obs_wl_vac(nm),unc_obs_wl,ritz_wl_vac(nm),unc_ritz_wl,log_gf,Ei(cm-1)\n";
  for (const Case& c : cases) table += std::string(c.row) + ",0.710,82259.111\n";
  const Outcome o = read(table, NistOptions{Species{1, 0}, false});
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.sink.lines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(o.sink.lines[i].vacuum_nm, cases[i].nm) << cases[i].row;
  EXPECT_EQ(o.sink.notes, std::vector<std::string>{"wavelengths: 5 observed, 2 Ritz (where a row gives both with their "
                                                   "uncertainties, the more precise one; otherwise the observed one)"});
  EXPECT_EQ(read(table + "656.46,0.00x,656.4632,0.0007,0.710,82259.111\n", NistOptions{Species{1, 0}, false}).error,
            "in.csv:9: column unc_obs_wl: malformed number '0.00x'");
}

}  // namespace
}  // namespace linex::util
