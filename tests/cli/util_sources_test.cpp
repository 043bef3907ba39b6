// Where each packed line came from, through the binaries: pack writes LIST.sources beside the
// list, the same bytes each time, each record with the input and line it was read from (a line
// left out takes its origin with it, a list read in halves numbers its lines as one pass would).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/run_files/sources_file.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

using util::RecordSource;
using util::SourcesFile;

const char* const kCsvHeader = "wavelength_nm,species,loggf,elo_cm1\n";

// The (input, line) of every record of the sources file beside `list`.
std::vector<std::pair<std::uint32_t, std::uint64_t>> origins(const RunDir& dir, const std::string& list) {
  const SourcesFile file(dir.file(list + ".sources"));
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  for (const RecordSource& r : file.records(0, file.binding().records)) out.emplace_back(r.input, r.line);
  return out;
}

TEST(UtilSourcesTest, PackRecordsEachLinesInputAndLine) {
  RunDir dir;
  // Out of wavelength order, a line without log gf left out (line 4); the second input repeats a line of the
  // first (left out as a duplicate) and brings one of its own.
  dir.write_text("a.csv", std::string(kCsvHeader) + "500.2,26.00,-1.0,1000\n500.1,26.00,-1.0,2000\n"
                                                    "500.3,26.00,,0\n\n500.0,22.00,-2.0,0\n");
  dir.write_text("b.csv", std::string(kCsvHeader) + "500.4,20.00,-1.0,0\n500.1,26.00,-1.0,2000\n");
  const RunResult r = util(dir, {"pack", "a.csv", "b.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  using O = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(origins(dir, "fort.11"), (std::vector<O>{{0, 6}, {0, 3}, {0, 2}, {1, 2}}));

  const SourcesFile file(dir.file("fort.11.sources"));
  ASSERT_EQ(file.tables().inputs.size(), 2u);
  EXPECT_EQ(file.tables().inputs[1].path, "b.csv");
  EXPECT_EQ(file.tables().inputs[1].size, dir.read("b.csv").size());
  EXPECT_EQ(util::hex_digest(file.tables().inputs[1].sha256), util::hex_digest(util::sha256_of(text_of(dir.read("b.csv")))));

  // The same pack again: the same bytes.
  const Bytes first = dir.read("fort.11.sources");
  ASSERT_EQ(util(dir, {"pack", "a.csv", "b.csv", "fort.11"}).exit_status, 0);
  EXPECT_EQ(dir.read("fort.11.sources"), first);
}

// A CSV of some megabytes is read in two halves at once: its lines keep their numbers.
TEST(UtilSourcesTest, AListReadInHalvesNumbersItsLinesAsOnePass) {
  RunDir dir;
  std::string csv = kCsvHeader;
  const int n = 160000;  // about 9 MB with the padding below: read in halves
  for (int i = 0; i < n; ++i) {
    // Falling wavelengths: the k-th record comes from the line n + 1 - k.
    csv += std::to_string(900.0 - i * 0.002) + ",26.00,-1.000000000000000,1000.00000000000000000000000\n";
  }
  dir.write_text("big.csv", csv);
  const RunResult r = util(dir, {"pack", "big.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto got = origins(dir, "fort.11");
  ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].second, static_cast<std::uint64_t>(n + 1 - static_cast<int>(k))) << "record " << k;
  }
}

// check reads the list's sources file: whole and describing this list, or a problem; none is
// only a note.
TEST(UtilSourcesTest, CheckVerifiesTheSourcesAgainstTheList) {
  struct Case {
    const char* what;
    void (*change)(const RunDir& dir);
    int status;
    const char* finding;
  };
  const Case cases[] = {
      {"as packed", [](const RunDir&) {}, 0, "ok       ./fort.11.sources: the sources of all 3 records of ./fort.11"},
      {"a record changed",
       [](const RunDir& dir) {
         Bytes list = dir.read("fort.11");
         list[PackedLine::kSize + 4] ^= 1;
         dir.write("fort.11", list);
       },
       1, "problem  ./fort.11.sources: does not describe ./fort.11: records 1 to 3 are not those"},
      {"a record more",
       [](const RunDir& dir) {
         Bytes list = dir.read("fort.11");
         dir.write("fort.11", concat(list, Bytes(list.end() - PackedLine::kSize, list.end())));
       },
       1, "the list holds 64 bytes, the list the sources describe 48 (3 records)"},
      {"cut short", [](const RunDir& dir) { dir.resize("fort.11.sources", 80); }, 1, "problem  ./fort.11.sources: cut short"},
      {"none", [](const RunDir& dir) { std::remove(dir.file("fort.11.sources").c_str()); }, 0,
       "note     ./fort.11: no sources file (./fort.11.sources)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    ASSERT_EQ(util(dir, {"init", ".", "--wlbeg", "500", "--wlend", "501", "--resolution", "500000"}).exit_status, 0);
    dir.write_text("a.csv", std::string(kCsvHeader) + "500.2,26.00,-1.0,1000\n500.1,26.00,-1.0,2000\n500.0,22.00,-2.0,0\n");
    ASSERT_EQ(util(dir, {"pack", "a.csv", "fort.11", "--force"}).exit_status, 0);
    c.change(dir);
    const RunResult r = util(dir, {"check"});
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace linex::testing
