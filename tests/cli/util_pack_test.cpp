// linex-util pack, checked through the files it writes and through whole runs of linex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "format/value_tables.h"
#include "support/csv_fields.h"
#include "support/line_list_fixtures.h"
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

// A packed line list of two lines, as an output that pack may replace.
const Bytes kOldList = packed_list({{12429219, -3520, 19384, 15384, 24384, 11384, 9384},
                                    {12429300, -3510, 19384, 15384, 24384, 11384, 9384}});

// Packing `content` (as `file`, with `options`) fails with exit status 1 and `message`, and
// leaves the output as it was and no other file behind.
void expect_refused(const std::string& file, const std::string& content, const std::vector<std::string>& options,
                    const std::string& message) {
  RunDir dir;
  dir.write_text(file, content);
  dir.write("out", kOldList);
  std::vector<std::string> args = {"pack", file, "out"};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = util(dir, args);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("linex-util pack: " + message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(dir.read("out") == kOldList);
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{file, "out"}));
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
      {"missing column", "wavelength_nm,loggf,elo_cm1,damp1,damp2,damp3\n",
       "in.csv:1: column species: missing column"},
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
      {"empty field", h + ",26.00,-1,1000,1e8,1e-5,1e-7,1\n", "in.csv:2: column wavelength_nm: malformed number ''"},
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
    expect_refused("in.csv", c.csv, {}, c.message);
  }
}

// Six transitions in the physical quantities of the packed format: vacuum nm (the air
// wavelengths converted with VALD's refractive index of air, except the line below 200 nm), energy
// in cm^-1 (1 eV = 8065.543937 cm^-1), damping gamma in s^-1 (10^Rad.), s^-1 cm^3 (10^Stark,
// 10^Waals, and the ABO pairs 284.261 of Ti I and 237.247 of Ca I at 10,000 K). The H I line
// has no Stark or van der Waals damping, and the MgH line is not in it.
constexpr const char* kTransitionsCsv = R"fx(wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3
193.0905,6.00,-0.351,10192.428,389045144.99428046,3.3884415613920275e-06,2.754228703338169e-08
651.7877019942011,26.01,-3.372,23320.714,301995172.0402019,2.951209226666384e-07,1.3182567385564074e-08
655.6033674151613,22.00,-1.150,11640.193,74131024.13009177,8.511380382023759e-07,2.0709601800521756e-08
656.4609979193332,1.00,0.710,82258.870,583445104.2737448,0,0
657.46016647585,20.00,-4.240,0,3630.780547701014,0,1.7412729252010164e-08
)fx";

// What follows the lines: in an extract stellar, the model and the abundances; the remark on
// isotopic scaling where the oscillator strengths were scaled; in every extract, the references.
const std::string kStellarClosing = vald_closing(true, true);
const std::string kAllClosing = vald_closing(false, false);

// The same transitions as VALD extracts in the four layouts, with every unit label: extract
// stellar, short layout, air Angstrom and eV (the C I line lies below 200 nm, where VALD gives
// vacuum wavelengths in an air extract) ...
const std::string kValdStellarShort = std::string(R"fx(  6500.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Damping parameters   Lande  Central
Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'C 1',        1930.9050,   1.2637, 1.0, -0.351, 8.590,-5.470, -7.560,  1.000, 0.500, 'QX01 wl:QX01 gf:QX01 C'
'Fe 2',       6516.0766,   2.8914, 1.0, -3.372, 8.480,-6.530, -7.880,  1.330, 0.400, 'QX02 wl:QX02 gf:QX03 Fe+'
'Ti 1',       6554.2230,   1.4432, 1.0, -1.150, 7.870,-6.070, 284.261,  1.070, 0.606, '   9 wl:QX17   9 gf:QX17 Ti'
'MgH 1',      6560.5000,   0.8000, 1.0, -2.000, 0.000, 0.000,  0.000,  0.999, 0.010, 'QX18 MgH'
'H 1',        6562.7970,  10.1988, 1.0,  0.710, 8.766, 2.000,  3.000,  0.000, 0.900, 'QX19 H'
'Ca 1',       6572.7860,   0.0000, 1.0, -4.240, 3.560, 0.000, 237.247,  1.500, 0.300, 'QX20 Ca'
)fx") + kStellarClosing;

// ... extract all, long layout, vacuum nm and cm^-1, quoted level lines ...
const std::string kValdAllLong = std::string(R"fx(                                                                    Lande factors        Damping parameters
Elm Ion       WL_vac(nm)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   Rad.  Stark   Waals
'C 1',        193.09050, -0.351, 10192.428, 2.0, 61981.615, 1.0, 1.500, 1.000, 1.250, 8.590,-5.470,-7.560,
'  LS                                      2s2.2p2 1D'
'  LS                                     2s2.2p.3s 1P*'
'_          QX01   QX01   QX01   QX01   QX01   QX01 C'
'Fe 2',       651.78770, -3.372, 23320.714, 3.5, 38663.133, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,
'  LS                               3d6.(5D).4s b4F'
'  LS                              3d6.(5D).4p z4D*'
'_          QX02   QX02   QX03   QX03   QX03   QX03 Fe+'
'Ti 1',       655.60337, -1.150, 11640.193, 2.0, 26893.318, 2.0, 1.080, 1.060, 1.070, 7.870,-6.070, 284.261,
'  LS                                  3d2.4s2 a1D'
'  LS                                3d2.(3F).4s.4p z1D*'
'_          QX17   QX17   QX17   QX17   QX17   QX17 Ti'
'MgH 1',      656.23076, -2.000, 6452.435, 1.5, 21689.000, 2.5, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000,
'  Hb                         X,2,0,,1,2'
'  Hb                         A,2,0,,2,2'
'_          QX18   QX18   QX18   QX18   QX18   QX18 MgH'
'H 1',        656.46100,  0.710, 82258.870, 0.5, 97492.067, 1.5, 2.000, 1.333, 1.667, 8.766, 2.000, 3.000,
'  LS                                        2p 2P*'
'  LS                                        3d 2D'
'_          QX19   QX19   QX19   QX19   QX19   QX19 H'
'Ca 1',       657.46017, -4.240, 0.000, 0.0, 15210.047, 1.0, 0.000, 1.500, 1.500, 3.560, 0.000, 237.247,
'  LS                                         4s2 1S'
'  LS                                       4s.4p 3P*'
'_          QX20   QX20   QX20   QX20   QX20   QX20 Ca'
)fx") + kAllClosing;

// ... extract all, short layout, vacuum wavenumbers ...
const std::string kValdAllShort = std::string(R"fx(                                                                    Damping parameters    Lande
Elm Ion      WL_vac(cm^-1)  Ex(cm^-1)  log gf*   Rad.   Stark   Waals   factor  Reference
'C 1',       51789.1869,  10192.428, -0.351, 8.590,-5.470, -7.560,  1.000, 'QX01 C'
'Fe 2',      15342.4190,  23320.714, -3.372, 8.480,-6.530, -7.880,  1.330, 'QX02 Fe+'
'Ti 1',      15253.1248,  11640.193, -1.150, 7.870,-6.070, 284.261,  1.070, 'QX17 Ti'
'MgH 1',     15238.5000,   6452.435, -2.000, 0.000, 0.000,  0.000,  0.999, 'QX18 MgH'
'H 1',       15233.1975,  82258.870,  0.710, 8.766, 2.000,  3.000,  0.000, 'QX19 H'
'Ca 1',      15210.0470,      0.000, -4.240, 3.560, 0.000, 237.247,  1.500, 'QX20 Ca'
)fx") + kAllClosing;

// ... extract stellar, long layout, cut by VALD (the WARNING line), air nm and eV, unquoted and
// blank level lines, trailing commas ...
const std::string kValdStellarLong = std::string(R"fx( WARNING: Output was truncated to 6 lines
  6500.00000,  6600.00000,      9,   1234, 2.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Lande factors        Damping parameters  Central
Elm Ion       WL_air(nm)   log gf* E_low(eV) J lo  E_up(eV) J up  lower  upper   mean   Rad.  Stark   Waals  depth
'C 1',        193.09050, -0.351,  1.2637, 2.0,  7.6847, 1.0, 1.500, 1.000, 1.250, 8.590,-5.470,-7.560, 0.500,
  LS                                      2s2.2p2 1D
  LS                                     2s2.2p.3s 1P*
'_          QX01   QX01   QX01   QX01   QX01   QX01 C'
'Fe 2',       651.60766, -3.372,  2.8914, 3.5,  4.7936, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880, 0.400,
  LS                               3d6.(5D).4s b4F
  LS                              3d6.(5D).4p z4D*
'_          QX02   QX02   QX03   QX03   QX03   QX03 Fe+'
'Ti 1',       655.42230, -1.150,  1.4432, 2.0,  3.3344, 2.0, 1.080, 1.060, 1.070, 7.870,-6.070, 284.261, 0.606,


'_          QX17   QX17   QX17   QX17   QX17   QX17 Ti'
'MgH 1',      656.05000, -2.000,  0.8000, 1.5,  2.6891, 2.5, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.010,
  Hb                         X,2,0,,1,2
  Hb                         A,2,0,,2,2
'_          QX18   QX18   QX18   QX18   QX18   QX18 MgH'
'H 1',        656.27970,  0.710, 10.1988, 0.5, 12.0875, 1.5, 2.000, 1.333, 1.667, 8.766, 2.000, 3.000, 0.900,
  LS                                        2p 2P*
  LS                                        3d 2D
'_          QX19   QX19   QX19   QX19   QX19   QX19 H'
'Ca 1',       657.27860, -4.240,  0.0000, 0.0,  1.8858, 1.0, 0.000, 1.500, 1.500, 3.560, 0.000, 237.247, 0.300,
  LS                                         4s2 1S
  LS                                       4s.4p 3P*
'_          QX20   QX20   QX20   QX20   QX20   QX20 Ca'
)fx") + kStellarClosing;

// ... and extract stellar, short layout, vacuum Angstrom, with the region line's numbers alone,
// without the line of group labels, and with the model line of older extracts (no comma).
const std::string kValdStellarShortVacuum = std::string(R"fx(  6500.00000,  6600.00000,      6,   1234, 1.0,
Spec Ion       WL_vac(A)   Excit(cm^-1) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'C 1',        1930.9050,  10192.428, 1.0, -0.351, 8.590,-5.470, -7.560,  1.000, 0.500, 'QX01 C'
'Fe 2',       6517.8770,  23320.714, 1.0, -3.372, 8.480,-6.530, -7.880,  1.330, 0.400, 'QX02 Fe+'
'Ti 1',       6556.0337,  11640.193, 1.0, -1.150, 7.870,-6.070, 284.261,  1.070, 0.606, 'QX17 Ti'
'MgH 1',      6560.5000,   6452.435, 1.0, -2.000, 0.000, 0.000,  0.000,  0.999, 0.010, 'QX18 MgH'
'H 1',        6564.6100,  82258.870, 1.0,  0.710, 8.766, 2.000,  3.000,  0.000, 0.900, 'QX19 H'
'Ca 1',       6574.6017,      0.000, 1.0, -4.240, 3.560, 0.000, 237.247,  1.500, 0.300, 'QX20 Ca'
'Invented test atmosphere 5000 K, log g 4.5'
)fx") + kStellarClosing.substr(kStellarClosing.find("'H :"));

// Packs each of `inputs` (name, content) into a list of its own; the lists' bytes by name.
std::map<std::string, Bytes> pack_each(const std::vector<std::pair<std::string, std::string>>& inputs,
                                       const std::vector<std::string>& options = {}) {
  std::map<std::string, Bytes> lists;
  for (const auto& [name, content] : inputs) {
    PackRun run = pack_text(name, content, options);
    if (run.result.exit_status == 0) lists[name] = std::move(run.list);
  }
  return lists;
}

// Every layout and unit of a VALD extract packs to the very records its physical values pack
// to.
TEST(UtilPackTest, ValdLayoutsAndUnitsPackToTheSameRecords) {
  auto lists = pack_each({{"expected.csv", kTransitionsCsv},
                          {"stellar-short.vald", kValdStellarShort},
                          {"all-long.vald", kValdAllLong},
                          {"all-short.vald", kValdAllShort},
                          {"stellar-long.vald", kValdStellarLong},
                          {"stellar-short-vacuum.vald", kValdStellarShortVacuum}});
  const Bytes expected = lists["expected.csv"];
  ASSERT_EQ(expected.size(), 5 * PackedLine::kSize);
  for (const auto& [name, list] : lists) EXPECT_TRUE(list == expected) << name;
}

// What the summary tells about an extract: its kind, the molecule left out, the H I lines whose
// placeholder damping became none, and extracts that may be cut short.
TEST(UtilPackTest, ValdSummary) {
  struct Case {
    const char* name;
    std::string extract;
    std::string summary;
  };
  const std::string stellar_short = kValdStellarShort;
  const std::string all_short = kValdAllShort;
  const std::string changes =
      "largest change by packing: wavelength 0.2 ppm, log gf 2.35e-07 dex, lower energy 0.0638 %, damping 0.0396 %\n";
  const std::string common =
      "  note: placeholder Stark and van der Waals damping of 1 H I line packed as none\n"
      "packed 5 lines (5 selected for conversion) into out: 193.0905 .. 657.4603 nm (vacuum)\n"
      "left out 1 line:\n"
      "  1 line of MgH: molecules have no place in the packed format\n" +
      changes;
  const Case cases[] = {
      {"complete", stellar_short,
       "read 6 lines from in.vald (VALD extract stellar, short layout, WL_air(A))\n" + common},
      {"cut by VALD", kValdStellarLong,
       "read 6 lines from in.vald (VALD extract stellar, long layout, WL_air(nm))\n"
       "  note: VALD cut this extract short ('WARNING: Output was truncated to 6 lines'): lines beyond those are "
       "missing\n" + common},
      // Whole as sent (its closing sections are there), though it holds fewer lines than its first
      // line announces.
      {"fewer lines than announced",
       stellar_short.substr(0, stellar_short.find("'Ca 1'")) + stellar_short.substr(stellar_short.find("'invented")),
       "read 5 lines from in.vald (VALD extract stellar, short layout, WL_air(A))\n"
       "  note: the extract's first line announces 6 lines, but it holds 5: it may be cut short\n"
       "  note: placeholder Stark and van der Waals damping of 1 H I line packed as none\n"
       "packed 4 lines (4 selected for conversion) into out: 193.0905 .. 656.4611 nm (vacuum)\n"
       "left out 1 line:\n"
       "  1 line of MgH: molecules have no place in the packed format\n"
       "largest change by packing: wavelength 0.194 ppm, log gf 2.12e-07 dex, lower energy 0.0638 %, damping "
       "0.0396 %\n"},
      {"no closing sections", all_short.substr(0, all_short.find(" References")),
       "read 6 lines from in.vald (VALD extract all, short layout, WL_vac(cm^-1))\n"
       "  note: the extract ends without its closing sections (the references): it may be cut short\n" +
           common.substr(0, common.find("largest")) +
           "largest change by packing: wavelength 0.203 ppm, log gf 2.35e-07 dex, lower energy 0.0638 %, damping "
           "0.0396 %\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write_text("in.vald", c.extract);
    const RunResult r = util(dir, {"pack", "in.vald", "out"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.summary);
  }
}

// A NIST table of several spectra with air wavelengths: observed wavelengths, else Ritz; air only
// between 200 and 2000 nm; marks around values dropped; gf from Aki when log_gf is empty; rows
// without a wavelength, log gf or lower energy left out.
constexpr const char* kNistTable = R"fx(element,sp_num,obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm),unc_ritz_wl,Aki(s^-1),fik,S(a.u.),log_gf,Acc,Ei(cm-1),Ek(cm-1),conf_i,term_i,J_i,conf_k,term_k,J_k,g_i,g_k,Type,tp_ref,line_ref
"C","1","=""193.09050""","0.0002","193.0905","","","","","-0.351","B","10192.428","61981.818","2s2.2p2","1D","2","2s2.2p.3s","1P*","1","5","3","","QZ001","QZ002"
"Fe","2","","","651.60766","0.0003","1.1112e+04","","","","C","(23320.714)","38663.133","3d6.(5D).4s","b4F","7/2","3d6.(5D).4p","z4D*","7/2","8","6","","QZ003",""
"Ti","1","=""655.42230?""","","655.4223","","","","","[-1.150]","D","11640.193","26893.318","3d2.4s2","a1D","2","3d2.(3F).4s.4p","z1D*","2","5","5","","","QZ004"
"H","1","656.27970","","656.2797","","4.4101e+07","","","+0.710","AAA","82258.870","97492.067","2p","2P*","3/2","3d","2D","5/2","4","6","","QZ005","QZ005"
"Fe","1","2100.12345","","","","","","","-2.500","C","19350.891","24111.234","","","","","","","","","","",""
"Fe","1","","","","","","","","-1.000","C","1000.000","","","","","","","","","","","",""
"Fe","1","650.00000","","","","","","","-1.000","C","","","","","","","","","","","","",""
"Fe","1","650.10000","","","","","","","","C","1000.000","","","","","","","","","","","",""
"Ba","4","650.20000","","","","","","","-1.000","C","1000.000","","","","","","","","","","","",""
)fx";
constexpr const char* kNistTableValues = R"fx(wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3
193.0905,6.00,-0.351,10192.428,0,0,0
651.7877019942011,26.01,-3.372,23320.714,0,0,0
655.6033674151613,22.00,-1.150,11640.193,0,0,0
656.4609979193332,1.00,0.710,82258.870,0,0,0
2100.12345,26.00,-2.500,19350.891,0,0,0
)fx";

TEST(UtilPackTest, NistTablesPackLikeTheirValues) {
  auto lists = pack_each({{"expected.csv", kNistTableValues}, {"nist.csv", kNistTable}});
  EXPECT_EQ(lists["expected.csv"].size(), 5 * PackedLine::kSize);
  EXPECT_TRUE(lists["nist.csv"] == lists["expected.csv"]);

  RunDir dir;
  dir.write_text("nist.csv", kNistTable);
  const RunResult r = util(dir, {"pack", "nist.csv", "out"});
  EXPECT_EQ(r.out,
            "read 9 lines from nist.csv (NIST ASD table, several spectra, air wavelengths from 200 to 2000 nm)\n"
            "  note: wavelengths: 7 observed, 1 Ritz (where a row gives both with their uncertainties, the more "
            "precise one; otherwise the observed one)\n"
            "packed 5 lines (5 selected for conversion) into out: 193.0905 .. 2100.1238 nm (vacuum)\n"
            "left out 4 lines:\n"
            "  1 line of Ba IV (56.03): no place for it in the species table\n"
            "  1 line of Fe I (26.00): no wavelength\n"
            "  1 line of Fe I (26.00): no log gf\n"
            "  1 line of Fe I (26.00): no lower-level energy\n"
            "largest change by packing: wavelength 0.194 ppm, log gf 1.56e-05 dex, lower energy 0.0689 %, damping 0 %\n");

  // A table of one spectrum (tab-delimited, vacuum) takes its species from --species.
  const std::string one_spectrum =
      "obs_wl_vac(nm)\tunc_obs_wl\tritz_wl_vac(nm)\tAki(s^-1)\tlog_gf\tEi(cm-1)\tEk(cm-1)\tg_i\tg_k\n"
      "651.78770\t0.0002\t651.7877\t\t-3.372\t23320.714\t38663.133\t8\t6\n";
  const Bytes fe2 = pack_each({{"fe2.tsv", one_spectrum}}, {"--species", "26.01"})["fe2.tsv"];
  const Bytes& all = lists["expected.csv"];
  ASSERT_EQ(fe2.size(), PackedLine::kSize);
  ASSERT_GE(all.size(), 2 * PackedLine::kSize);
  EXPECT_TRUE(std::equal(fe2.begin(), fe2.end(), all.begin() + PackedLine::kSize));  // the second line
}

// Pack's own CSV as spreadsheets and other programs write it: a byte-order mark, comments,
// column names in any case, semicolons or tabs, Angstrom, wavenumbers, eV, air wavelengths.
TEST(UtilPackTest, ForgivingCsv) {
  const std::string air_angstrom_ev =
      "\xEF\xBB\xBF# transitions in air, Angstrom and eV\r\n"
      "Wavelength_A;SPECIES;LogGF;elo_eV;damp1;damp2;damp3\r\n"
      "1930.9050;6.00;-0.351;1.2637;389045144.99428046;3.3884415613920275e-06;2.754228703338169e-08\r\n"
      "# vacuum below 200 nm, air above\r\n"
      "6516.0766;26.01;-3.372;2.8914;301995172.0402019;2.951209226666384e-07;1.3182567385564074e-08\r\n"
      "6554.2230;22.00;-1.150;1.4432;74131024.13009177;8.511380382023759e-07;2.0709601800521756e-08\r\n"
      "6562.7970;1.00;0.710;10.1988;583445104.2737448;0;0\r\n"
      "6572.7860;20.00;-4.240;0;3630.780547701014;0;1.7412729252010164e-08\r\n";
  const std::string tab_wavenumber =
      "wavenumber_cm1\tspecies\tloggf\telo_cm1\tdamp1\tdamp2\tdamp3\n"
      "51789.1869\t6.00\t-0.351\t10192.428\t389045144.99428046\t3.3884415613920275e-06\t2.754228703338169e-08\n"
      "15342.4190\t26.01\t-3.372\t23320.714\t301995172.0402019\t2.951209226666384e-07\t1.3182567385564074e-08\n"
      "15253.1248\t22.00\t-1.150\t11640.193\t74131024.13009177\t8.511380382023759e-07\t2.0709601800521756e-08\n"
      "15233.1975\t1.00\t0.710\t82258.870\t583445104.2737448\t0\t0\n"
      "15210.0470\t20.00\t-4.240\t0\t3630.780547701014\t0\t1.7412729252010164e-08\n";
  const Bytes expected = pack_each({{"expected.csv", kTransitionsCsv}})["expected.csv"];
  ASSERT_EQ(expected.size(), 5 * PackedLine::kSize);
  // --air: air above 200 nm; wavenumbers are vacuum whatever it says.
  auto lists = pack_each({{"air.csv", air_angstrom_ev}, {"tab.csv", tab_wavenumber}}, {"--air"});
  EXPECT_TRUE(lists["air.csv"] == expected);
  EXPECT_TRUE(lists["tab.csv"] == expected);

  // Damping left out, as a column or a cell, is none.
  const auto no_damping = pack_each({{"columns.csv", "wavelength_nm,species,loggf,elo_cm1\n500,26.00,-1,1000\n"},
                                     {"cells.csv", "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n"
                                                   "500,26.00,-1,1000,,0,\n"}});
  for (const auto& [name, packed] : no_damping) {
    SCOPED_TRACE(name);
    ASSERT_EQ(packed.size(), PackedLine::kSize);
    const PackedLine line = PackedLine::decode(packed.data());
    EXPECT_EQ(line.ixd1 + line.ixd2 + line.ixd3, 0);
  }

  // Angstrom given as nm: packed as written, with a word.
  RunDir dir;
  dir.write_text("in.csv", "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n6554.2230,22.00,-1.15,0,0,0,0\n");
  const RunResult r = util(dir, {"pack", "in.csv", "out"});
  EXPECT_EQ(r.out.substr(0, r.out.find("packed")),
            "read 1 line from in.csv (CSV)\n"
            "  note: every wavelength lies above 2000 nm: if the list gives Angstrom, name its column wavelength_A\n");
}

// Lines the packed format cannot hold are counted by species and reason, nothing else is left
// out, and a code such as 26.1 (stage 10) earns a hint.
TEST(UtilPackTest, LeftOutLinesAreCountedBySpeciesAndReason) {
  RunDir dir;
  dir.write_text("in.csv",
                 "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n"
                 "500.1,56.03,-1,0,0,0,0\n"  // Ba IV: no place in the species table
                 "500.2,26.1,-1,0,0,0,0\n"   // Fe XI, likely meant as Fe II
                 "500.3,26.1,-1,0,0,0,0\n"
                 "500.4,26.00,,0,0,0,0\n"
                 "500.5,26.00,-1,,0,0,0\n"
                 "500.6,26.01,-1,0,0,0,0\n");
  const RunResult r = util(dir, {"pack", "in.csv", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            "read 6 lines from in.csv (CSV)\n"
            "packed 1 line (1 selected for conversion) into out: 500.6000 .. 500.6000 nm (vacuum)\n"
            "left out 5 lines:\n"
            "  1 line of Ba IV (56.03): no place for it in the species table\n"
            "  2 lines of Fe XI (26.10): no place for it in the species table (26.1 reads as stage 10; 26.01 is "
            "Fe II)\n"
            "  1 line of Fe I (26.00): no log gf\n"
            "  1 line of Fe I (26.00): no lower-level energy\n"
            "largest change by packing: wavelength 0.0679 ppm, log gf 6.47e-09 dex, lower energy 0 %, damping 0 %\n");
  EXPECT_EQ(dir.read("out").size(), PackedLine::kSize);
}

// Several inputs, standard input among them, merge into one list sorted by wavelength; lines of
// equal wavelength keep the order of the inputs, then of their lines.
TEST(UtilPackTest, InputsMergeInTheirOrder) {
  RunDir dir;
  const std::string header = "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n";
  dir.write_text("first.csv", header + "502,22.00,0,0,0,0,0\n500,22.01,0,0,0,0,0\n");
  dir.write_text("piped.csv", header + "500,24.00,0,0,0,0,0\n501,24.01,0,0,0,0,0\n");
  dir.write_text("last.csv", header + "500,26.00,0,0,0,0,0\n499,26.01,0,0,0,0,0\n");
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"pack", "first.csv", "-", "last.csv", "out"};
  o.stdin_file = "piped.csv";
  const RunResult r = dir.run(o);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::int16_t> codes;
  for (const PackedLine& l : packed_lines(dir.read("out"))) codes.push_back(l.ispc);
  // 499 Fe II; 500 Ti II, Cr I, Fe I; 501 Cr II; 502 Ti I.
  EXPECT_EQ(codes, (std::vector<std::int16_t>{-3520, -2540, -3000, -3510, -3010, -2530}));
  EXPECT_EQ(r.out.substr(0, r.out.find("packed")),
            "read 2 lines from first.csv (CSV)\n"
            "read 2 lines from standard input (CSV)\n"
            "read 2 lines from last.csv (CSV)\n");
}

// Bad VALD, NIST, CSV, MOOG and Turbospectrum input is named by file, line and column (or label)
// and writes nothing.
TEST(UtilPackTest, BadValdNistAndCsvInputIsRefused) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    std::vector<std::string> options;
    const char* message;
  };
  const std::string labels = "Elm Ion  WL_air(A)  Excit(eV)  log gf*  Rad.  Stark  Waals  factor  Reference\n";
  const std::string long_labels =
      "Elm Ion  WL_vac(nm)  log gf*  E_low(cm^-1)  J lo  E_up(cm^-1)  J up  lower  upper  mean  Rad.  Stark  "
      "Waals\n";
  const std::string short_line = "'Fe 2', 6516.0766, 2.8914, -3.372, 8.480,-6.530,-7.880, 1.330, 'QX02'\n";
  const std::string long_line =
      "'Fe 2', 651.78770, -3.372, 23320.714, 3.5, 38663.133, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,\n";
  const std::string nist = "element,sp_num,obs_wl_vac(nm),log_gf,Aki(s^-1),g_k,Ei(cm-1)\n";
  const Case cases[] = {
      {"unknown wavelength unit", "a.vald", "Elm Ion  WL_air(mu)  Excit(eV)\n", {},
       "a.vald:1: unknown column label 'WL_air(mu)'"},
      {"air wavenumbers", "a.vald", "Elm Ion  WL_air(cm^-1)  Excit(eV)\n", {},
       "a.vald:1: unknown column label 'WL_air(cm^-1)'"},
      {"unknown energy unit", "a.vald", "Elm Ion  WL_air(A)  Excit(Ry)\n", {},
       "a.vald:1: unknown column label 'Excit(Ry)' (the energy unit must be (eV) or (cm^-1))"},
      {"unknown label", "a.vald", "Elm Ion  WL_air(A)  Excit(eV)  Loudness\n", {},
       "a.vald:1: unknown column label 'Loudness' (known: Elm Ion or Spec Ion, WL_air(A), "},
      // A wavelength label without its medium: the label line is found, and the label named
      // with the ones that would do, also where it is the extract's only sign.
      {"a wavelength label without medium", "a.vald",
       "  6500.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro\n"
       "                                   Damping parameters   Lande  Central\n"
       "Spec Ion       WL(nm)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n",
       {}, "a.vald:3: unknown column label 'WL(nm)' (expected WL_air(A), WL_vac(A), WL_air(nm), WL_vac(nm) or "
           "WL_vac(cm^-1))"},
      {"a wavelength label without medium, and no other sign", "a.vald",
       "                                   Lande factors        Damping parameters\n"
       "Elm Ion       WL(nm)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   Rad.  Stark   "
       "Waals\n", {}, "a.vald:2: unknown column label 'WL(nm)' (expected WL_air(A), "},
      {"a column missing", "a.vald", "Elm Ion  WL_air(A)  Excit(eV)  log gf*  Rad.  Stark\n", {},
       "a.vald:1: the column labels name no van der Waals damping (Waals)"},
      {"no labels", "a.vald", " WARNING: Output was truncated to 100000 lines\n" + short_line, {},
       "a.vald:2: no line of column labels"},
      {"malformed number", "a.vald", labels + "'Fe 2', 6516.0766, 2.89.14, -3.372, 8.480,-6.530,-7.880, 1.330, 'QX02'\n",
       {}, "a.vald:2: column Excit(eV): malformed number '2.89.14'"},
      {"two signs", "a.vald", labels + "'Fe 2', 6516.0766, 2.8914, +-3.372, 8.480,-6.530,-7.880, 1.330, 'QX02'\n",
       {}, "a.vald:2: column log gf*: malformed number '+-3.372'"},
      {"two signs", "a.csv", std::string(kHeader) + "500,26.00,+-1.5,0,0,0,0,1\n", {},
       "a.csv:2: column loggf: malformed number '+-1.5'"},
      {"two signs", "a.csv", std::string(kHeader) + "500,26.00,-+1.5,0,0,0,0,1\n", {},
       "a.csv:2: column loggf: malformed number '-+1.5'"},
      {"two signs", "a.moog", "Invented lines\n4999.503 22.0 0.826 0.306 285.259\n5001.863 26.0 3.881 +-0.010 -7.550\n",
       {}, "a.moog:3: column log gf: malformed number '+-0.010'"},
      {"two signs", "a.moog",
       "Invented lines\n  4999.503      22.0     0.826     0.306   285.259\n  5001.863      26.0     3.881    +-0.01    -7.550\n",
       {}, "a.moog:3: column log gf: malformed number '+-0.01'"},
      {"two signs", "a.ts", "'  26.000            '    1       1\n'Fe I    '\n  5001.863  3.881 +-0.010 -7.550    7.0  "
       "1.862E+08 'x' 'x' 0.0 1.0 'Fe I'\n", {}, "a.ts:3: column log gf: malformed number '+-0.010'"},
      {"line cut short", "a.vald", labels + short_line + "'Fe 2', 6516.0766, 2.8914, -3.3", {},
       "a.vald:3: the extract ends inside this line (4 fields, but the column labels name 8): it is cut short; it "
       "holds 1 whole line; fetch it again"},
      {"unknown species", "a.vald", labels + "'Xq 1', 6516.0766, 2.8914, -3.372, 8.480,-6.530,-7.880, 1.330, 'Q'\n",
       {}, "a.vald:2: column Elm Ion: unknown species 'Xq 1'"},
      {"long layout cut short", "a.vald", long_labels + long_line + "'  LS  3d6.(5D).4s b4F'\n", {},
       "a.vald:2: the extract ends before the upper-level line of this transition (long layout: four lines per "
       "transition): it is cut short; it holds no whole line"},
      {"long layout without level lines", "a.vald", long_labels + long_line + long_line, {},
       "a.vald:3: expected the lower-level line of the transition at line 2, found a line of data"},
      {"two extracts in one file", "a.vald", labels + short_line + "* oscillator strengths were NOT scaled\n" +
       labels + short_line, {}, "a.vald:5: a line of data after the closing sections of the extract"},
      {"one spectrum without --species", "a.tsv", "obs_wl_vac(nm)\tlog_gf\tEi(cm-1)\n500\t-1\t0\n", {},
       "a.tsv: a NIST table of one spectrum (it has no element and sp_num columns): name its species with "
       "--species"},
      {"unknown Aki unit", "a.csv", "element,sp_num,obs_wl_vac(nm),Aki(10^7 s^-1),g_k,Ei(cm-1)\n", {},
       "a.csv:1: column Aki(10^7 s^-1): unknown unit"},
      {"unknown wavelength column", "a.csv", "element,sp_num,obs_wl_vac(pc),log_gf,Ei(cm-1)\n", {},
       "a.csv:1: column obs_wl_vac(pc): unknown wavelength column"},
      {"malformed energy", "a.csv", nist + "\"Fe\",\"1\",\"500.0\",\"-1\",\"\",\"\",\"1x2\"\n", {},
       "a.csv:2: column Ei(cm-1): malformed number '1x2'"},
      {"no such spectrum", "a.csv", nist + "Fe,27,500.0,-1,,,0\n", {},
       "a.csv:2: column sp_num: '27' is no spectrum number of Fe (1 to 26)"},
      {"two wavelength columns", "a.csv", "wavelength_nm,wavelength_A,species,loggf,elo_cm1,damp1,damp2,damp3\n", {},
       "a.csv:1: column wavelength_A: the header already names wavelength_nm for the same quantity"},
      {"a stage no element has", "a.csv", std::string(kHeader) + "500,6.1,-1,0,0,0,0,1\n",
       {"--species-convention", "hundredths"},
       "a.csv:2: column species: unknown species 6.1: stage 10 of an element with 6 electrons (6.1 reads as stage "
       "10; 6.01 is C II, as --species-convention tenths reads 6.1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(c.file, c.content, c.options, c.message);
  }
}

// A large file is read in two halves at once: it packs to the very bytes, and with the same
// summary, as the same text through standard input (read in one pass); a bad line in its second
// half is named as a reader in one pass names it.
TEST(UtilPackTest, LargeFilesPackAsInOnePass) {
  std::string csv = "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n";
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % 10000;
  };
  std::size_t lines = 0;
  while (csv.size() < (10u << 20)) {
    // Few distinct wavelengths, so many lines share one across the halves.
    csv += std::to_string(400 + next() % 50) + "." + std::to_string(next() % 10) + "," +
           (next() % 7 == 0 ? "56.03" : "26.0" + std::to_string(next() % 2)) + "," + "-" + std::to_string(next() % 5) +
           "." + std::to_string(next()) + "," + std::to_string(next()) + ".5,1e8,1e-5," + std::to_string(next() + 1) +
           "e-12\n";
    ++lines;
  }
  RunDir dir;
  dir.write_text("big.csv", csv);
  RunResult halves = util(dir, {"pack", "big.csv", "out"});
  ASSERT_EQ(halves.exit_status, 0) << halves.err;
  const Bytes from_halves = dir.read("out");
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"pack", "-", "out"};
  o.stdin_file = "big.csv";
  const RunResult one = dir.run(o);
  ASSERT_EQ(one.exit_status, 0) << one.err;
  EXPECT_TRUE(from_halves == dir.read("out"));
  // The same summary but for the input's name (the list has close pairs, which name it).
  std::string one_as_file = one.out.substr(one.out.find('\n'));
  for (std::size_t at; (at = one_as_file.find("standard input")) != std::string::npos;) {
    one_as_file.replace(at, std::string("standard input").size(), "big.csv");
  }
  EXPECT_EQ(halves.out.substr(halves.out.find('\n')), one_as_file);
  EXPECT_EQ(halves.out.substr(0, halves.out.find('\n')), "read " + std::to_string(lines) + " lines from big.csv (CSV)");

  // Before the last line, which is line lines + 1 (after the header).
  csv.insert(csv.rfind('\n', csv.size() - 2) + 1, "500,26.00,-1,1000,1e8,1e-5,x,\n");
  dir.write_text("big.csv", csv);
  halves = util(dir, {"pack", "big.csv", "out"});
  EXPECT_EQ(halves.exit_status, 1);
  EXPECT_EQ(halves.err,
            "linex-util pack: big.csv:" + std::to_string(lines + 1) + ": 8 fields, but the header names 7 columns\n");
}

// Whether a list with a code that names no species as read (6.1) is refused or fails at that
// line does not depend on which half of a large file holds it or the code that decides it.
TEST(UtilPackTest, CodesNamingNoSpeciesDecideAlikeInHalves) {
  const std::size_t lines = 600000;  // 9.6 MB: read in two halves
  const struct {
    const char* name;
    const char* first;
    const char* last;
    int exit_status;
    std::size_t error_line;  // 0: the list is refused, naming the option
  } cases[] = {
      {"6.1 first, two decimals last", "6.1", "26.01", 1, 2},
      {"two decimals first, 6.1 last", "26.01", "6.1", 1, lines + 1},
      {"6.1 first, Fe II in tenths last", "6.1", "26.1", 2, 0},
      {"Fe II in tenths first, 6.1 last", "26.1", "6.1", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string csv = "wavelength_nm,species,loggf,elo_cm1\n500.1," + std::string(c.first) + ",-1,0\n";
    csv.reserve(lines * 16 + 64);
    for (std::size_t i = 2; i < lines; ++i) csv += "500.1,26.0,-1,0\n";
    csv += "500.1," + std::string(c.last) + ",-1,0\n";
    RunDir dir;
    dir.write_text("big.csv", csv);
    const RunResult r = util(dir, {"pack", "big.csv", "out"});
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    const std::string want = c.error_line == 0
                                 ? "--species-convention tenths to read them so"
                                 : "big.csv:" + std::to_string(c.error_line) + ": column species: unknown species 6.1";
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace linex::testing
