// linex-util repair: after a killed run, repair and a re-run leave exactly the files of clean
// runs; it refuses, changing nothing, when the records NLINES counts are not all there and
// paired, and while a run holds the run directory's lock; a wrapped NLINES is set from the files
// only when asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

constexpr std::int32_t kLines = 300;

// One clean run, then a second one that was killed: its header rewrite never happened, the
// compact file holds 7 of its records and part of an eighth, the full file 3 of them.
void make_killed_run(const RunDir& dir) {
  make_clean_runs(dir, kLines, 1);
  const Bytes header = dir.read("fort.93");
  ASSERT_EQ(dir.run().exit_status, 0);
  dir.write("fort.93", header);
  dir.resize("fort.12", (kLines + 7) * kCompactRecordBytes + 13);
  dir.resize("fort.14", (kLines + 3) * kFullRecordBytes);
}

TEST(UtilRepairTest, RepairAndRerunAfterAKillGiveTheFilesOfCleanRuns) {
  RunDir clean;
  make_clean_runs(clean, kLines, 2);
  RunDir dir;
  make_killed_run(dir);

  RunResult r = util(dir, {"check"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("./fort.12: ends in part of a record"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("./fort.12 holds 4 records more than ./fort.14"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("records past NLINES"), std::string::npos) << r.out;

  const auto killed = dir.snapshot();
  r = util(dir, {"repair", "--dry-run"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            "would cut ./fort.12 from 12293 to 12000 bytes: 300 records kept, 7 whole records and the 13 bytes "
            "after them removed\n"
            "would cut ./fort.14 from 70296 to 69600 bytes: 300 records kept, 3 whole records removed\n"
            "nothing changed (--dry-run)\n");
  EXPECT_TRUE(dir.snapshot() == killed);

  r = util(dir, {"repair", dir.path()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("cut " + dir.path() + "/fort.12 from 12293 to 12000 bytes", 0), 0u) << r.out;
  EXPECT_EQ(util(dir, {"check"}).exit_status, 0);
  r = util(dir, {"repair"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("nothing to cut"), std::string::npos) << r.out;

  ASSERT_EQ(dir.run().exit_status, 0);
  EXPECT_TRUE(dir.snapshot() == clean.snapshot());
}

TEST(UtilRepairTest, RefusesWhenTheCountedRecordsAreNotAllThereAndPaired) {
  struct Case {
    const char* name;
    std::function<void(const RunDir&)> damage;
    std::string why;
  };
  const Case cases[] = {
      {"full file short of NLINES",
       [](const RunDir& d) { d.resize("fort.14", (kLines - 2) * kFullRecordBytes + 50); },
       "./fort.14 holds 298 whole records, fewer than the 300 that NLINES counts"},
      {"a pair within NLINES disagrees",
       [](const RunDir& d) {
         Bytes full = d.read("fort.14");
         store_f32(full.data() + 120 * kFullRecordBytes + 4 + 172, 1.5f);  // ENLO of record 121
         d.write("fort.14", full);
       },
       "record 121 of ./fort.12 and of ./fort.14 describe different lines, within the 300 that NLINES counts"},
      {"broken header", [](const RunDir& d) { d.write("fort.93", {}); },
       "the run header ./fort.93 cannot be read, so NLINES is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_killed_run(dir);
    c.damage(dir);
    const auto before = dir.snapshot();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"repair"}, {"repair", "--dry-run"}}) {
      const RunResult r = util(dir, args);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "linex-util repair: cannot repair .: " + c.why + "; nothing changed\n");
      EXPECT_TRUE(dir.snapshot() == before);
    }
  }
}

// A run that adds lines to an NLINES near 2147483647 leaves it wrapped to a negative count (its
// arithmetic is kept as it is). check explains that header, repair cuts nothing on it, and
// --nlines-from-files (for a negative NLINES only) sets it to the records both line files hold.
TEST(UtilRepairTest, AWrappedNlinesIsExplainedAndSetFromTheFiles) {
  RunDir dir;
  HeaderSpec header_spec;
  header_spec.nlines = 2147483647 - 5;
  dir.make_run(header_spec, selected_lines(20));
  ASSERT_EQ(dir.run().exit_status, 0);

  RunResult r = util(dir, {"check"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("NLINES -2147483634 is negative"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("this one is 2147483662 lines wrapped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("next     run 'linex-util repair --nlines-from-files'"), std::string::npos) << r.out;

  const auto wrapped = dir.snapshot();
  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  };
  const Refusal refusals[] = {
      {{"repair"},
       "linex-util repair: cannot repair .: NLINES -2147483634 in ./fort.93 is negative, a count wrapped past "
       "2147483647, and no file is cut on a wrapped count (--nlines-from-files sets NLINES to the records both "
       "line files hold); nothing changed\n"},
      {{"repair", "--nlines-from-files", "--dry-run"}, ""},
  };
  for (const Refusal& c : refusals) {
    r = util(dir, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(dir.snapshot() == wrapped) << c.args.back();
  }

  r = util(dir, {"repair", "--nlines-from-files"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "set NLINES in ./fort.93 from -2147483634 (a count of 2147483662 wrapped past 2147483647) to 20, "
                   "the records ./fort.12 and ./fort.14 hold; nothing cut\n");
  EXPECT_TRUE(dir.read("fort.12") == wrapped.at("fort.12"));
  EXPECT_EQ(util(dir, {"check"}).exit_status, 0);
  // linex runs on, with a list of another species (the same list again would repeat its lines).
  std::vector<PackedLine> other = selected_lines(20);
  for (PackedLine& l : other) l.ispc = l.ispc == 1 ? l.ispc : std::int16_t{-2610};
  dir.write("fort.11", packed_list(other));
  ASSERT_EQ(dir.run().exit_status, 0);
  EXPECT_EQ(util(dir, {"check"}).exit_status, 0);

  // Only a negative NLINES is set from the files, and only from files whose pairs agree.
  r = util(dir, {"repair", "--nlines-from-files"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("NLINES 40 in ./fort.93 is not negative"), std::string::npos) << r.err;
  RunDir unequal;
  unequal.make_run(header_spec, selected_lines(20));
  ASSERT_EQ(unequal.run().exit_status, 0);
  unequal.resize("fort.14", 19 * kFullRecordBytes);
  const auto before = unequal.snapshot();
  r = util(unequal, {"repair", "--nlines-from-files"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(unequal.snapshot() == before);
}

// Another open file description holding the run lock on one of the three files stands for a
// run in progress: check says so, repair and its dry run refuse.
TEST(UtilRepairTest, RefusesWhileARunHoldsTheLock) {
  for (const std::string name : {"fort.12", "fort.14", "fort.93"}) {
    SCOPED_TRACE(name);
    RunDir dir;
    make_killed_run(dir);
    const auto before = dir.snapshot();
    const int fd = ::open(dir.file(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lock_exclusive(fd), 0);

    const RunResult check = util(dir, {"check"});
    EXPECT_EQ(check.out.rfind("note     a run is in progress in . (./" + name + " is locked by another process)", 0), 0u)
        << check.out;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"repair"}, {"repair", "--dry-run"}}) {
      const RunResult r = util(dir, args);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, "linex-util repair: cannot repair .: a run is in progress (./" + name +
                           " is locked by another process); nothing changed\n");
    }
    EXPECT_TRUE(dir.snapshot() == before);
    ::close(fd);
    EXPECT_EQ(util(dir, {"repair"}).exit_status, 0);
  }
}

}  // namespace
}  // namespace linex::testing
