// linex-util pack, checked through the files it writes and through whole runs of linex.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/line_records.h"
#include "linex-util/csv_reader.h"
#include "run/value_tables.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// The rows of CSV text, header first.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    auto fields = util::split_csv_line(line);
    EXPECT_TRUE(fields) << line;
    if (fields) rows.push_back(*fields);
  }
  return rows;
}

// Column name -> index in the header row.
std::size_t column(const std::vector<std::string>& header, const std::string& name) {
  const auto it = std::find(header.begin(), header.end(), name);
  EXPECT_NE(it, header.end()) << name;
  return static_cast<std::size_t>(it - header.begin());
}

std::vector<PackedLine> packed_lines(const Bytes& file) {
  EXPECT_EQ(file.size() % PackedLine::kSize, 0u);
  std::vector<PackedLine> out;
  for (std::size_t at = 0; at + PackedLine::kSize <= file.size(); at += PackedLine::kSize) {
    out.push_back(PackedLine::decode(file.data() + at));
  }
  return out;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (d) ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

constexpr const char* kHeader = "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n";

struct InputLine {
  double nm;
  const char* species;
  float spcode;
  double loggf, elo, d1, d2, d3;
  int select;
};

// Half a step of each scale, with a little room for the last bits of the arithmetic.
constexpr double kHalfWavelengthStep = 2.5e-7 * 1.001;  // relative
constexpr double kHalfTableStep = 0.0005 * 1.001;      // in log10

void expect_table_value(double got, double want, const char* what) {
  if (want == 0.0) {
    EXPECT_EQ(got, 0.0) << what;
  } else {
    EXPECT_LE(std::fabs(std::log10(got / want)), kHalfTableStep) << what << ": " << got << " for " << want;
  }
}

// CSV -> pack -> linex -> dump --csv gives back what went in, to the packing's resolution, in
// air and in vacuum runs; every selected line of the window comes back, no unselected one does.
TEST(UtilPackTest, RoundTripThroughARun) {
  const InputLine lines[] = {
      {405.1, "56.01", 56.01f, 0.17, 5674.824, 1.5e8, 2e-5, 5e-8, 1},
      {380.0, "26.00", 26.00f, -1.0, 0.0, 1e8, 1e-5, 1e-7, 1},  // far below the window
      {401.2345, "26.00", 26.00f, -1.234, 0.0, 1e8, 1e-5, 1e-7, 1},
      {402.5, "26.01", 26.01f, 0.456, 25000.5, 3.2e8, 4e-6, 2.5e-8, 1},
      {403.75, "1.00", 1.00f, 0.71, 82259.158, 0.0, 0.0, 0.0, 1},
      {406.2, "26.00", 26.00f, -2.0, 1000.0, 1e8, 1e-5, 1e-7, 0},
      {404.0, "20.01", 20.01f, -4.999, 60000.0, 1e7, 1e-4, 1e-8, 1},
      {409.9999, "6.00", 6.00f, -16.0, 1e-3, 1e9, 1e-6, 1.1e-8, 1},
      {430.0, "26.00", 26.00f, -1.0, 0.0, 1e8, 1e-5, 1e-7, 1},  // far above it
  };
  std::string csv = kHeader;
  for (const InputLine& l : lines) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.17g,%s,%.17g,%.17g,%.17g,%.17g,%.17g,%d\n", l.nm, l.species, l.loggf, l.elo,
                  l.d1, l.d2, l.d3, l.select);
    csv += buf;
  }

  for (const bool vacuum : {false, true}) {
    SCOPED_TRACE(vacuum ? "vacuum" : "air");
    RunDir dir;
    dir.write_text("lines.csv", csv);
    std::vector<std::string> init = {"init", ".", "--wlbeg", "400", "--wlend", "410", "--resolution", "500000"};
    if (vacuum) init.push_back("--vacuum");
    RunResult r = util(dir, init);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = util(dir, {"pack", "lines.csv", "fort.11"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = util(dir, {"dump", "fort.14", "--csv"});
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const auto rows = csv_rows(r.out);
    ASSERT_GE(rows.size(), 1u);
    const auto& h = rows[0];
    std::vector<double> found;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& row = rows[i];
      const double wlvac = std::stod(row[column(h, "wlvacd_nm")]);
      const InputLine* in = nullptr;
      for (const InputLine& l : lines) {
        if (std::fabs(wlvac / l.nm - 1.0) <= kHalfWavelengthStep) in = &l;
      }
      ASSERT_NE(in, nullptr) << "no input line at " << wlvac << " nm";
      SCOPED_TRACE(in->nm);
      EXPECT_EQ(in->select, 1);
      found.push_back(in->nm);
      const double wlout = std::stod(row[column(h, "wlout_nm")]);
      const double want_out = vacuum ? in->nm : vacair(in->nm);
      EXPECT_LE(std::fabs(wlout / want_out - 1.0), kHalfWavelengthStep);
      EXPECT_LE(std::fabs(std::log10(std::stod(row[column(h, "gf")])) - in->loggf), kHalfTableStep);
      EXPECT_LE(std::fabs(std::stod(row[column(h, "loggf")]) - in->loggf), kHalfTableStep);
      expect_table_value(std::stod(row[column(h, "enlo_cm1")]), in->elo, "enlo");
      expect_table_value(std::stod(row[column(h, "d1")]), in->d1, "d1");
      expect_table_value(std::stod(row[column(h, "d2")]), in->d2, "d2");
      expect_table_value(std::stod(row[column(h, "d3")]), in->d3, "d3");
      EXPECT_EQ(std::stof(row[column(h, "spcode")]), in->spcode);
    }
    for (const InputLine& l : lines) {
      if (l.select == 1 && l.nm > 400.0 && l.nm < 410.0) {
        EXPECT_NE(std::find(found.begin(), found.end(), l.nm), found.end()) << l.nm << " nm missing";
      }
    }
    EXPECT_EQ(std::find(found.begin(), found.end(), 430.0), found.end());
  }
}

// The indexes pack chooses, record by record.
TEST(UtilPackTest, ExactRecords) {
  struct Case {
    const char* line;
    PackedLine want;
  };
  const Case cases[] = {
      {"500,26.01,-1.000,1000,1e8,1e-5,1e-7,1", {12429219, -3520, 19384, 15384, 24384, 11384, 9384}},
      {"500,26.01,-1.000,1000,1e8,1e-5,1e-7,0", {12429219, 3520, 19384, 15384, 24384, 11384, 9384}},
      // Zero energy and damping pack as index 0; the ends of the table are reachable.
      {"656.461,1.00,16.384,0,0,0,0,1", {12973730, -10, 0, 32768, 0, 0, 0}},
      {"1,56.01,-16.383,2.421e16,4.14e-17,1,1,1", {0, -6220, 32768, 1, 1, 16384, 16384}},
      // Nearest, not truncated: the geometric mean of entries 16384 and 16385 is 1.001152.
      {"500,99.02,0,1.00115,1.00116,1.0023,1,1", {12429219, -8380, 16384, 16384, 16385, 16385, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunDir dir;
    dir.write_text("in.csv", std::string(kHeader) + c.line + "\n");
    const RunResult r = util(dir, {"pack", "in.csv", "out"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto got = packed_lines(dir.read("out"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].iwl, c.want.iwl);
    EXPECT_EQ(got[0].ispc, c.want.ispc);
    EXPECT_EQ(got[0].ixen, c.want.ixen);
    EXPECT_EQ(got[0].ixgf, c.want.ixgf);
    EXPECT_EQ(got[0].ixd1, c.want.ixd1);
    EXPECT_EQ(got[0].ixd2, c.want.ixd2);
    EXPECT_EQ(got[0].ixd3, c.want.ixd3);
  }
}

// Sorted by wavelength; lines of equal wavelength keep their input order; columns may come in
// any order, and without a select column every line is selected.
TEST(UtilPackTest, SortsStablyAndReadsColumnsInAnyOrder) {
  RunDir dir;
  dir.write_text("in.csv",
                 "species,damp3,damp2,damp1,elo_cm1,loggf,wavelength_nm\r\n"
                 "26.00,0,0,0,0,0,405\r\n"
                 "22.00,0,0,0,0,0,401\r\n"
                 "\r\n"
                 "24.00,0,0,0,0,0,403\r\n"
                 "28.00,0,0,0,0,0,401\r\n");
  const RunResult r = util(dir, {"pack", "in.csv", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto got = packed_lines(dir.read("out"));
  std::vector<std::int16_t> codes;
  for (const PackedLine& l : got) codes.push_back(l.ispc);
  EXPECT_EQ(codes, (std::vector<std::int16_t>{-2530, -4060, -3000, -3510}));
  EXPECT_EQ(r.out,
            "read 4 lines from in.csv (CSV)\n"
            "packed 4 lines (4 selected for conversion) into out: 401.0000 .. 405.0000 nm (vacuum)\n"
            "largest change by packing: wavelength 0.075 ppm, log gf 0 dex, lower energy 0 %, damping 0 %\n");
}

// A dump of a packed list packs back to the very same bytes.
TEST(UtilPackTest, DumpOfAPackedListPacksBackIdentically) {
  RunDir dir;
  RunResult r = util(dir, {"pack", std::string(LINEX_SOURCE_DIR) + "/examples/sample_lines.csv", "first"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  r = util(dir, {"dump", "first", "--csv"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  dir.write_text("dumped.csv", r.out);
  r = util(dir, {"pack", "dumped.csv", "second"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Bytes first = dir.read("first");
  EXPECT_GT(first.size(), 1000u * PackedLine::kSize);
  EXPECT_TRUE(first == dir.read("second"));
}

// Each bad input names its line and column, exits with 1 and leaves the output as it was.
TEST(UtilPackTest, BadInputIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::string csv;
    const char* message;
  };
  const std::string h = kHeader;
  const std::string ok = "500,26.00,-1,1000,1e8,1e-5,1e-7,1\n";
  const Case cases[] = {
      {"empty file", "", "in.csv: no header line naming the columns"},
      {"missing column", "wavelength_nm,species,loggf,elo_cm1,damp1,damp2\n" + ok,
       "in.csv:1: column damp3: missing column"},
      {"unknown column", "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,slect\n",
       "in.csv:1: column slect: unknown column"},
      {"column twice", "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,loggf\n",
       "in.csv:1: column loggf: column named twice"},
      {"too few fields", h + ok + "500,26.00,-1,1000,1e8,1e-5,1\n",
       "in.csv:3: 7 fields, but the header names 8 columns"},
      {"too many fields", h + "500,26.00,-1,1000,1e8,1e-5,1e-7,1,9\n",
       "in.csv:2: 9 fields, but the header names 8 columns"},
      {"malformed number", h + ok + "\n" + "500,26.00,1.2.3,1000,1e8,1e-5,1e-7,1\n",
       "in.csv:4: column loggf: malformed number '1.2.3'"},
      {"not a number", h + "500,26.00,-1,nan,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column elo_cm1: malformed number 'nan'"},
      {"empty field", h + "500,26.00,-1,1000,,1e-5,1e-7,1\n", "in.csv:2: column damp1: malformed number ''"},
      {"negative energy", h + "500,26.00,-1,-5,1e8,1e-5,1e-7,1\n", "in.csv:2: column elo_cm1: negative value -5"},
      {"energy beyond the table", h + "500,26.00,-1,1e17,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column elo_cm1: value 1e17 is outside the table's range 4.135e-17 .. 2.424e+16 (or 0)"},
      {"damping below the table", h + "500,26.00,-1,0,1e8,1e-20,1e-7,1\n",
       "in.csv:2: column damp2: value 1e-20 is outside the table's range"},
      {"gf beyond the table", h + "500,26.00,16.39,0,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column loggf: log gf 16.39 is outside the table's range -16.3835 .. 16.3845"},
      {"gf below the table", h + "500,26.00,-17,0,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column loggf: log gf -17 is outside the table's range"},
      {"zero wavelength", h + "0,26.00,-1,0,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column wavelength_nm: wavelength must be positive, got 0"},
      {"unknown species", h + "500,26.27,-1,0,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column species: unknown species 26.27"},
      {"not a species code", h + "500,Fe II,-1,0,1e8,1e-5,1e-7,1\n",
       "in.csv:2: column species: 'Fe II' is not a species code such as 26.01"},
      {"bad select", h + "500,26.00,-1,0,1e8,1e-5,1e-7,yes\n", "in.csv:2: column select: must be 0 or 1, got 'yes'"},
      {"unbalanced quotes", h + "\"500,26.00,-1,0,1e8,1e-5,1e-7,1\n", "in.csv:2: unbalanced quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write_text("in.csv", c.csv);
    dir.write_text("out", "old contents");
    const RunResult r = util(dir, {"pack", "in.csv", "out"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find(std::string("linex-util pack: ") + c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(text_of(dir.read("out")), "old contents");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"in.csv", "out"}));
  }
}

}  // namespace
}  // namespace linex::testing
