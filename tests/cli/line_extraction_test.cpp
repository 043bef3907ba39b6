// Whole runs that search, select and convert, checked through the files the real program writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "run/line_conversion.h"
#include "support/invariants.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {


// The IWLLO that a WLBEG of 1 + exp(iwl * WLSTEP) nm gives is `iwl`.
double wlbeg_for_iwllo(std::int32_t iwl) { return 1.0 + std::exp(iwl * kWlstep); }

std::string field10(std::int32_t v) {
  const std::string digits = std::to_string(v);
  return std::string(10 - digits.size(), ' ') + digits;
}

std::vector<CompactLine> compact_lines(const RunDir& dir) {
  std::vector<CompactLine> out;
  for (const Bytes& r : records_of(dir.read("fort.12"))) {
    EXPECT_EQ(r.size(), CompactLine::kSize);
    EXPECT_EQ(load_le32(r.data() + CompactLine::kSpare), 0u);
    out.push_back(CompactLine::decode(r.data()));
  }
  return out;
}

std::vector<FullLineArea::Line> full_lines(const RunDir& dir) {
  std::vector<FullLineArea::Line> out;
  for (const Bytes& r : records_of(dir.read("fort.14"))) {
    EXPECT_EQ(r.size(), FullLineArea::kSize);
    out.push_back(FullLineArea::decode(r.data()));
  }
  return out;
}

std::int32_t header_nlines(const RunDir& dir) {
  const Bytes h = dir.read("fort.93");
  EXPECT_EQ(h.size(), 2864u);
  return h.size() >= 8 ? load_i32(h.data() + 4) : -1;
}

// The line worked through by hand: 403.43 nm, Fe II, gf 0.1, lower level 1000 cm^-1 (line_at()'s
// value indexes are those of this line).
PackedLine worked_line() { return line_at(12000000, -3521); }

TEST(LineExtraction, WorkedLineInAirAndVacuum) {
  for (const std::int32_t ifvac : {0, 1}) {
    SCOPED_TRACE(ifvac);
    RunDir dir;
    HeaderSpec header_spec;  // 400..410 nm at R = 500000: RATIOLG 1.9999980000601777e-6, IGRID0 2995736
    header_spec.ifvac = ifvac;
    dir.make_run(header_spec, {worked_line()});
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const auto compact = compact_lines(dir);
    const auto full = full_lines(dir);
    ASSERT_EQ(compact.size(), 1u);
    ASSERT_EQ(full.size(), 1u);
    const CompactLine& c = compact[0];
    const FullLineArea::Line& f = full[0];
    EXPECT_EQ(c.kpos, ifvac == 0 ? 4126 : 4267);
    EXPECT_EQ(c.ispx, 152);
    EXPECT_EQ(c.gfnu, 2.0212286480728177e-18f);
    EXPECT_EQ(c.enlo, 1000.0005493164062f);
    EXPECT_EQ(c.d1nu, 3.386372071645383e-8f);
    EXPECT_EQ(c.d2nu, 1.0708636589258881e-22f);
    EXPECT_EQ(c.d3nu, 1.0708636115942338e-23f);

    EXPECT_NEAR(f.wlvacd, 403.428188689, 1e-9);
    EXPECT_NEAR(f.wlout, ifvac == 0 ? 403.314225941 : 403.428188689, 1e-9);
    if (ifvac != 0) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(f.wlout), std::bit_cast<std::uint64_t>(f.wlvacd));
    }
    EXPECT_EQ(f.enlod, 1000.0005493164062);
    EXPECT_NEAR(f.enupd, 25787.5594765, 1e-7);
    EXPECT_EQ(f.ispx, 152);
    EXPECT_EQ(f.d1, 316227776.0f);
    EXPECT_EQ(f.d2, 9.999988606068655e-7f);
    EXPECT_EQ(f.d3, 9.999988748177202e-8f);
    EXPECT_EQ(f.loggf, -1.0f);
    EXPECT_EQ(f.spcode, 26.010000228881836f);
    EXPECT_EQ(f.enlo, 1000.0005493164062f);
    EXPECT_EQ(f.gf, 0.10000000149011612f);
    EXPECT_EQ(header_nlines(dir), 1);
  }
}

TEST(LineExtraction, FullRecordConstantBytes) {
  RunDir dir;
  dir.make_run({}, {line_at(iwl_of(403.0)), line_at(iwl_of(404.0))});
  ASSERT_EQ(dir.run().exit_status, 0);
  EXPECT_EQ(dir.read("fort.12").size(), 80u);
  EXPECT_EQ(dir.read("fort.14").size(), 464u);
  for (const Bytes& r : records_of(dir.read("fort.14"))) {
    for (std::size_t i = 24; i < 88; ++i) EXPECT_EQ(r[i], 0x20) << i;
    EXPECT_EQ(std::string(r.begin() + 128, r.begin() + 132), "K   ");
    for (auto [from, to] : {std::pair{96, 112}, {132, 156}, {160, 168}, {180, 224}}) {
      for (int i = from; i < to; ++i) EXPECT_EQ(r[static_cast<std::size_t>(i)], 0) << i;
    }
  }
}

// Ten records with IWL 10, 20, ..., 100; the window's upper bound lies far above them.
struct SearchCase {
  std::int32_t iwllo;
  std::string trace;  // the search trace lines and the first-line summary
  std::string last;   // the last-line summary
};

TEST(LineExtraction, FirstRecordSearchTraces) {
  const SearchCase cases[] = {
      {100,
       "         1         5        10\n"
       "         5         7        10\n"
       "         7         8        10\n"
       "         8         9        10\n"
       "         9        10         9\n"
       "         9 IS FIRST LINE\n",
       "        10 IS LAST LINE\n"},
      {21,
       "         1         5        10\n"
       "         1         3         5\n"
       "         1         2         3\n"
       "         2         3         2\n"
       "         2 IS FIRST LINE\n",
       "        10 IS LAST LINE\n"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.iwllo);
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.wlbeg = wlbeg_for_iwllo(c.iwllo);
    header_spec.wlend = 5.0;
    std::vector<PackedLine> lines;
    for (int k = 1; k <= 10; ++k) lines.push_back(line_at(10 * k));
    dir.make_run(header_spec, lines);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::int32_t converted = 10 - (c.iwllo == 100 ? 8 : 1);
    EXPECT_EQ(r.out,
              " FIRST LINE IS        1  IWL        10\n"
              " LAST LINE IS        10  IWL       100\n" +
                  c.trace + c.last + "         " + std::to_string(converted) + " LINES WRITTEN ON TAPE 12\n");
  }
}

// The search never reads record 1, but a list that starts inside the window is scanned from it.
TEST(LineExtraction, ShortListsAndTheFirstRecord) {
  struct Case {
    std::size_t records;
    bool first_in_window;  // IWL1 >= IWLLO
    std::string search;
    std::int32_t ifirst;
  };
  const Case cases[] = {
      {1, true, "         1         1         1\n         1         1         1\n", 1},
      {2, true, "         1         1         2\n         1         1         1\n", 1},
      {2, false, "         1         1         2\n         1         2         1\n", 1},
      // The search ends on record 2 (lo starts at record 1 without reading it); the scan starts
      // at record 1 all the same.
      {3, true, "         1         2         3\n         1         2         2\n", 1},
      {3, false, "         1         2         3\n         1         2         2\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    SCOPED_TRACE(c.first_in_window);
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.wlbeg = 402.0;
    std::vector<PackedLine> lines;
    lines.push_back(line_at(iwl_of(c.first_in_window ? 403.0 : 300.0)));
    for (std::size_t k = 1; k < c.records; ++k) lines.push_back(line_at(iwl_of(404.0 + static_cast<double>(k))));
    dir.make_run(header_spec, lines);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::size_t after_end_trace = r.out.find('\n', r.out.find(" LAST LINE IS")) + 1;
    EXPECT_EQ(r.out.substr(after_end_trace, c.search.size()), c.search);
    EXPECT_NE(r.out.find(std::string(9, ' ') + std::to_string(c.ifirst) + " IS FIRST LINE\n"), std::string::npos);
    const auto full = full_lines(dir);
    EXPECT_EQ(full.size(), c.records - static_cast<std::size_t>(c.ifirst - 1));
  }
}

TEST(LineExtraction, SelectionBySpeciesCode) {
  // ISPC > 0: not marked; -9..0: k = 0; -270: k = 27 has no species; -32768: k = 3276, beyond the
  // table; -10060: k = 1006, beyond the table. Only the marked lines with a species remain.
  const std::int16_t codes[] = {3510, 0, -9, -270, -32768, -10060, -10, -3521, -9459, -8410};
  const std::int32_t expected_ispx[] = {1, 152, 552, 240};
  std::vector<PackedLine> lines;
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    lines.push_back(line_at(iwl_of(401.0 + 0.5 * static_cast<double>(i)), codes[i]));
  }
  RunDir dir;
  HeaderSpec header_spec;
  header_spec.wlbeg = 300.0;  // the whole list lies in the window, so record 1 is examined too
  header_spec.nlines = 7;
  dir.make_run(header_spec, lines);
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::int32_t> ispx;
  for (const CompactLine& c : compact_lines(dir)) ispx.push_back(c.ispx);
  EXPECT_EQ(ispx, std::vector<std::int32_t>(std::begin(expected_ispx), std::end(expected_ispx)));
  EXPECT_EQ(header_nlines(dir), 7 + 4);
}

// The three paths and the window's edges, on a list of records 1 nm apart from 401 to 420 nm.
TEST(LineExtraction, WindowPositions) {
  struct Case {
    const char* name;
    double wlbeg, wlend;
    bool searched;          // the start and end trace lines appear
    std::int32_t ilast;     // last-line summary
    std::size_t converted;  // records written
  };
  const Case cases[] = {
      {"below", 300.0, 350.0, false, -1, 0},
      {"above", 500.0, 510.0, true, -1, 0},
      // The bounds lie 1 nm outside WLBEG and WLEND: IFIRST is record 4 (404 nm, the last below
      // 404.2 nm), and record 12 (412 nm, above 411.2 nm) stops the scan.
      {"inside", 405.2, 410.2, true, 11, 8},
      {"across the end", 415.2, 430.0, true, 20, 7},  // runs out: ILAST = NRECS
      // No record inside 405.3..405.4 nm: the search ends on record 6 (406 nm), which already
      // lies above the window, so nothing is converted and ILAST = IFIRST - 1.
      {"empty, list on both sides", 406.3, 404.4, true, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.wlbeg = c.wlbeg;
    header_spec.wlend = c.wlend;
    header_spec.nlines = 3;
    std::vector<PackedLine> lines;
    for (int k = 401; k <= 420; ++k) lines.push_back(line_at(iwl_of(k)));
    dir.make_run(header_spec, lines);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find(" FIRST LINE IS") == 0, c.searched);
    EXPECT_EQ(r.out.find(" IS FIRST LINE") != std::string::npos, c.searched && c.ilast != -1);
    const std::string tail = field10(c.ilast) + " IS LAST LINE\n" +
                             field10(static_cast<std::int32_t>(3 + c.converted)) + " LINES WRITTEN ON TAPE 12\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail);
    EXPECT_EQ(dir.read("fort.12").size(), 40 * c.converted);
    EXPECT_EQ(dir.read("fort.14").size(), 232 * c.converted);
    EXPECT_EQ(header_nlines(dir), static_cast<std::int32_t>(3 + c.converted));
  }
}

TEST(LineExtraction, RecordCountOfLongAndIncompleteLists) {
  // Sparse files: record 1 lies below the window and the zero records after it read as IWL 0,
  // so every run takes the window-above-the-list path and shows NRECS in its end trace line.
  struct Case {
    std::int64_t bytes;
    std::int32_t nrecs;
  };
  const Case cases[] = {
      {16 * 1'234'567LL, 1'234'567},
      {16 * 49'999'999LL, 49'999'999},
      // Past what the probes tell apart, the file's size counts.
      {16 * 50'000'000LL, 50'000'000},
      {16 * 60'000'000LL + 3, 60'000'001},
      {16 * 2 + 5, 3},  // an incomplete last record counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    RunDir dir;
    dir.make_run({}, {line_at(iwl_of(300.0))});
    ASSERT_EQ(::truncate(dir.file("fort.11").c_str(), static_cast<off_t>(c.bytes)), 0);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, " FIRST LINE IS        1  IWL  11407568\n"
                     " LAST LINE IS " + std::string(9 - std::to_string(c.nrecs).size(), ' ') +
                         std::to_string(c.nrecs) + "  IWL         0\n"
                         "        -1 IS LAST LINE\n"
                         "         0 LINES WRITTEN ON TAPE 12\n");
  }
}

// A list past what 32-bit-safe probing tells apart: 60,000,003 records, of which the last three
// lie in the window. The holes before them read as IWL 0, below the window, so the list is sorted.
TEST(LineExtraction, LinesAtTheEndOfAListOfSixtyMillionRecords) {
  RunDir dir;
  dir.make_run({}, {line_at(iwl_of(300.0))});
  const std::int64_t records = 60'000'003;
  const Bytes tail = packed_list({line_at(iwl_of(404.0)), line_at(iwl_of(405.0)), line_at(iwl_of(406.0))});
  ASSERT_EQ(::truncate(dir.file("fort.11").c_str(), 16 * (records - 3)), 0);
  {
    std::FILE* f = std::fopen(dir.file("fort.11").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
    std::fclose(f);
  }
  RunOptions options;
  options.deadline_seconds = 60;
  const RunResult r = dir.run(options);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 78), " FIRST LINE IS        1  IWL  11407568\n"
                                 " LAST LINE IS  60000003  IWL  " + std::to_string(iwl_of(406.0)) + "\n");
  const std::string summary = "  60000000 IS FIRST LINE\n"
                              "  60000003 IS LAST LINE\n"
                              "         3 LINES WRITTEN ON TAPE 12\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), summary.size())), summary) << r.out;
  EXPECT_EQ(full_lines(dir).size(), 3u);
}

TEST(LineExtraction, AListOfMoreThan2147483647RecordsIsRefused) {
  RunDir dir;
  dir.make_run({}, {line_at(iwl_of(300.0))});
  ASSERT_EQ(::truncate(dir.file("fort.11").c_str(), 16 * 2'147'483'648LL), 0);  // 32 GiB, sparse
  const RunFiles before = read_run_files(dir.path());
  const RunResult r = dir.run();
  EXPECT_TRUE(ended_with(r, 37, "file holds more than 2147483647 records, unit 11, file " + dir.file("fort.11")));
  EXPECT_EQ(r.out, "");
  const RunFiles after = read_run_files(dir.path());
  EXPECT_TRUE(after.compact == before.compact && after.full == before.full && after.header == before.header);
}

TEST(LineExtraction, SecondRunAppendsAndCountsOn) {
  RunDir dir;
  // Record 1 lies below the window so that the search starts the scan at record 2.
  dir.make_run({}, {line_at(iwl_of(390.0)), line_at(iwl_of(403.0)), line_at(iwl_of(404.0)), line_at(iwl_of(405.0))});
  ASSERT_EQ(dir.run().exit_status, 0);
  const Bytes compact_after_one = dir.read("fort.12");
  const Bytes full_after_one = dir.read("fort.14");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("         6 LINES WRITTEN ON TAPE 12\n"), std::string::npos);
  EXPECT_EQ(header_nlines(dir), 6);
  const Bytes compact = dir.read("fort.12");
  const Bytes full = dir.read("fort.14");
  ASSERT_EQ(compact.size(), 2 * compact_after_one.size());
  ASSERT_EQ(full.size(), 2 * full_after_one.size());
  EXPECT_TRUE(std::equal(compact_after_one.begin(), compact_after_one.end(), compact.begin()));
  EXPECT_TRUE(std::equal(full_after_one.begin(), full_after_one.end(), full.begin()));
}

}  // namespace
}  // namespace linex::testing
