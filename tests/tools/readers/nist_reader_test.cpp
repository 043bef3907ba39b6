// The NIST reader through its interface: table text in, the lines and notes a recording sink
// receives out.
#include "linex-util/readers/nist_reader.h"

#include <gtest/gtest.h>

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
                "values: 0 read as air and 1 as vacuum by their level energies, 1 read as air"}));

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
  EXPECT_EQ(o.sink.notes,
            std::vector<std::string>{"--species not used: the table names the spectrum of each line (element, sp_num)"});
}

}  // namespace
}  // namespace linex::util
