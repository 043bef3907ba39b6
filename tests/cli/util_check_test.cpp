// linex-util check: its verdict on a clean run directory and on each kind of damage, and the
// files it reads.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// Enough lines that both line files span several of the tool's read blocks.
constexpr std::int32_t kLines = 8000;

// A run directory after one clean run of linex: NLINES = kLines, kLines records in each file.
void make_clean_run(const RunDir& dir) { make_clean_runs(dir, kLines, 1); }

// `count` bytes of `name` from byte `from` on.
Bytes slice(const RunDir& dir, const std::string& name, std::size_t from, std::size_t count) {
  const Bytes all = dir.read(name);
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::size_t problem_lines(const std::string& out) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = out.find("problem  ", at)) != std::string::npos; ++at) {
    if (at == 0 || out[at - 1] == '\n') ++n;
  }
  return n;
}

TEST(UtilCheckTest, CleanRunDirectoryHolds) {
  RunDir dir;
  make_clean_run(dir);
  const auto before = dir.snapshot();
  const RunResult r = util(dir, {"check"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(problem_lines(r.out), 0u) << r.out;
  EXPECT_NE(r.out.find("ok       ./fort.93: run header, NLINES 8000, window 400..410 nm in air"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok       pairs: record k of ./fort.12 and of ./fort.14 describe the same line, for all 8000 pairs"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok       the window 400..410 nm overlaps the line list"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 16), "all checks hold\n");
  EXPECT_TRUE(dir.snapshot() == before);
}

// Each kind of damage, made by hand on a clean run directory: the finding's key words, the
// number of problems, exit status 1, and nothing changed.
TEST(UtilCheckTest, ReportsEachKindOfDamage) {
  struct Case {
    const char* name;
    std::function<void(const RunDir&)> damage;
    std::vector<std::string> words;
    std::size_t problems;
  };
  const auto append_compact = [](const RunDir& d, std::size_t records) {
    d.append("fort.12", slice(d, "fort.12", 0, records * kCompactRecordBytes));
  };
  const auto header = [](std::int32_t nlines, double wlbeg, double wlend, double resolution) {
    HeaderSpec h;
    h.nlines = nlines;
    h.wlbeg = wlbeg;
    h.wlend = wlend;
    h.resolution = resolution;
    return framed(header_payload(h));
  };
  const std::string repair = "run 'linex-util repair'";
  const Case cases[] = {
      {"torn compact file", [](const RunDir& d) { d.append("fort.12", slice(d, "fort.12", 0, 17)); },
       {"problem  ./fort.12: ends in part of a record: record 8001 (byte 320000): length word 32 but only 13 "
        "bytes follow it; a run killed while writing leaves this, and linex refuses the file (error 24); " + repair,
        "next     " + repair}, 1},
      {"torn full file", [](const RunDir& d) { d.append("fort.14", slice(d, "fort.14", 0, 100)); },
       {"./fort.14: ends in part of a record: record 8001", repair}, 1},
      {"compact file one record ahead", [&](const RunDir& d) { append_compact(d, 1); },
       {"./fort.12 holds one record more than ./fort.14: a failed run leaves this",
        "records past NLINES: ./fort.12 holds 8001 whole records, ./fort.14 8000, the header's NLINES counts 8000"},
       2},
      {"compact file a batch ahead", [&](const RunDir& d) { append_compact(d, 300); },
       {"./fort.12 holds 300 records more than ./fort.14: a run killed between its writes leaves the compact "
        "file up to a batch (564 records) ahead; " + repair,
        "records past NLINES"}, 2},
      {"records past NLINES",
       [&](const RunDir& d) {
         append_compact(d, 5);
         d.append("fort.14", slice(d, "fort.14", 0, 5 * kFullRecordBytes));
       },
       {"records past NLINES: ./fort.12 holds 8005 whole records, ./fort.14 8005, the header's NLINES counts "
        "8000: a failed, stopped or killed run wrote lines that the header does not count, and linex refuses "
        "to run on them (error 32); " + repair},
       1},
      {"pair mismatch",
       [](const RunDir& d) {
         Bytes compact = d.read("fort.12");
         store_i32(compact.data() + 7000 * kCompactRecordBytes + 4 + 8, 999);  // ISPX of record 7001
         d.write("fort.12", compact);
       },
       {"pairs: record 7001 of ./fort.12 (ISPX 999, ENLO ", "describe different lines; 1 of 8000 pairs disagree",
        "'linex-util repair' cannot mend it",
        "next     'linex-util repair' cannot mend the line files: record 7001 of ./fort.12 and of ./fort.14 "
        "describe different lines, within the 8000 that NLINES counts"},
       1},
      {"unsorted line list",
       [](const RunDir& d) {
         std::vector<PackedLine> lines = selected_lines(kLines);
         std::swap(lines[50], lines[51]);
         d.write("fort.11", packed_list(lines));
       },
       {"./fort.11: not sorted by wavelength: record 52 (IWL " + std::to_string(iwl_of(405.0) + 49) +
        ") lies below record 51 (IWL " + std::to_string(iwl_of(405.0) + 50) + ")"},
       1},
      {"line list packed in Ångström",
       [](const RunDir& d) { d.write("fort.11", packed_list({line_at(iwl_of(4050.0)), line_at(iwl_of(4060.0))})); },
       {"problem  the window 400..410 nm does not overlap the line list, 4049.9990..4060.0007 nm (vacuum): "
        "linex will select no line; the list lies at 10 times the window's wavelengths: were they packed in "
        "Ångström?"},
       1},
      {"torn header", [](const RunDir& d) { d.resize("fort.93", 100); },
       {"problem  ./fort.93: not one whole record: record 1 (byte 0): length word 2856 but only 96 bytes follow it"},
       1},
      // linex counts a negative NLINES as none, and refuses the records.
      {"negative NLINES", [&](const RunDir& d) { d.write("fort.93", header(-3, 400.0, 410.0, 500000.0)); },
       {"./fort.93: NLINES -3 is negative", "records past NLINES: ./fort.12 holds 8000 whole records, ./fort.14 "
        "8000, the header's NLINES counts 0"}, 2},
      {"the list run twice", [](const RunDir& d) { ASSERT_EQ(d.run().exit_status, 0); },
       {"problem  ./fort.14 holds 8000 lines twice: records 8001..16000 repeat records 1..8000; a list was run "
        "twice into this directory; make the run directory again ('linex-util init --force' with its window) and "
        "run linex once for each list\n"},
       1},
      {"another list that shares two lines",
       [](const RunDir& d) {
         const std::int32_t first = iwl_of(405.0);
         d.write("fort.11", packed_list({line_at(iwl_of(390.0), 1), line_at(first + 3), line_at(first + 6999),
                                         line_at(first + 7500, -2610)}));
         ASSERT_EQ(d.run().exit_status, 0);
       },
       {"problem  ./fort.14 holds 2 lines that repeat lines of an earlier run into this directory (the same "
        "species, wavelength and lower level): record 8001 repeats record 3, record 8002 repeats record 6999; "
        "lists run into it hold the same lines; make the run directory again ('linex-util init --force' with its "
        "window) and run linex once on the lists packed together ('linex-util pack A B OUT' leaves out the lines "
        "a later list repeats)\n"},
       1},
      {"window out of order, no grid step",
       [&](const RunDir& d) { d.write("fort.93", header(kLines, 420.0, 410.0, INFINITY)); },
       {"./fort.93: the window WLBEG 420 .. WLEND 410 nm is not finite and ordered",
        "./fort.93: RATIOLG 0 is not positive and finite"},
       2},
      // cp -al of the run directory: a run in the copy appends to these files too.
      {"line file with a second name",
       [](const RunDir& d) { ASSERT_EQ(::link(d.file("fort.14").c_str(), d.file("copy.14").c_str()), 0); },
       {"problem  ./fort.14 has 2 names (hard links): a run in another directory writes to it too; give this "
        "run files of its own (a copy made without 'cp -l')"},
       1},
      {"header with two more names",
       [](const RunDir& d) {
         for (const char* name : {"a.93", "b.93"}) ASSERT_EQ(::link(d.file("fort.93").c_str(), d.file(name).c_str()), 0);
       },
       {"problem  ./fort.93 has 3 names (hard links)"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_clean_run(dir);
    c.damage(dir);
    const auto before = dir.snapshot();
    const RunResult r = util(dir, {"check"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\nin\n" << r.out;
    EXPECT_EQ(problem_lines(r.out), c.problems) << r.out;
    EXPECT_EQ(r.err, "linex-util check: " + std::to_string(c.problems) +
                         (c.problems == 1 ? " problem" : " problems") + " in .\n");
    EXPECT_TRUE(dir.snapshot() == before);
  }
}

// Lines of two lists, run one after the other, are no repeats when the lists hold other lines:
// other species, or IWLs two steps from every line of the other.
TEST(UtilCheckTest, TwoListsOfOtherLinesHold) {
  RunDir dir;
  make_clean_run(dir);
  const std::int32_t first = iwl_of(405.0);
  dir.write("fort.11", packed_list({line_at(iwl_of(390.0), 1), line_at(first, -2610), line_at(first + kLines + 1),
                                    line_at(first + kLines + 5, -2610)}));
  ASSERT_EQ(dir.run().exit_status, 0);
  const RunResult r = util(dir, {"check"});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_NE(r.out.find("ok       ./fort.14: lines of 2 runs, none repeating a line of another\n"), std::string::npos)
      << r.out;
}

// DIR need not be the working directory; FORTnn names a unit's file as it does for linex, a
// relative name taken in DIR; a device in place of a line file is not read, and the last line
// says so rather than that all checks hold.
TEST(UtilCheckTest, ReadsTheFilesLinexWouldUse) {
  RunDir dir;
  make_clean_run(dir);
  dir.write("c.bin", dir.read("fort.12"));
  dir.write("fort.12", {});
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"check", dir.path()};
  o.cwd = "/";
  o.env = {{"FORT12", "  c.bin "}, {"FORT14", "/dev/null"}};
  const RunResult r = dir.run(o);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok       " + dir.path() + "/c.bin: 8000 compact line records, all whole"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note     /dev/null: not a regular file"), std::string::npos) << r.out;
  // What was not read is not said to hold.
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
            "all checks of the files read hold; not checked: /dev/null\n");
}

}  // namespace
}  // namespace linex::testing
