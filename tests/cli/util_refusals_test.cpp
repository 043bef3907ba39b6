// No command of linex-util destroys a file it was given: each way a run directory can name a file
// that is not its line file, or a file that a running linex holds, is refused with a reason, and
// every file is left as it was.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

// A fresh run directory, as a first killed run leaves it when nothing was written yet: NLINES 0
// and empty line files, where every file counts as "0 whole records and bytes after them".
void make_fresh_run(const RunDir& dir) { dir.make_run(HeaderSpec{}, selected_lines(3)); }

TEST(UtilRefusals, RepairAndCheckLeaveAloneWhatIsNoLineFileOfTheRun) {
  RunDir elsewhere;  // a file outside the run directory, reached through a symbolic link
  const std::string text = "observing notes, night 3\nseeing 0.8 arcsec, 12 frames\n";
  struct Case {
    const char* what;
    std::function<void(const RunDir&)> make;
    std::map<std::string, std::string> env;
    std::string refusal;  // in repair's message, and in a problem line of check
  };
  const Case cases[] = {
      {"FORT12 names a text file", [&](const RunDir& d) { d.write_text("notes.txt", text); },
       {{"FORT12", "notes.txt"}}, "./notes.txt is not a compact line file: record 1 (byte 0): "},
      {"a line file of three bytes", [](const RunDir& d) { d.write_text("fort.14", "ok\n"); }, {},
       "./fort.14 is not a full line file: record 1 (byte 0): only 3 bytes left for a length word"},
      {"fort.12 a symbolic link to a text file elsewhere",
       [&](const RunDir& d) {
         elsewhere.write_text("data.txt", text);
         std::filesystem::remove(d.file("fort.12"));
         std::filesystem::create_symlink(elsewhere.file("data.txt"), d.file("fort.12"));
       },
       {}, "./fort.12 is not a compact line file"},
      {"FORT14 names the line list", [](const RunDir&) {}, {{"FORT14", "fort.11"}},
       "the full line file ./fort.11 is the same file as the line list ./fort.11"},
      {"FORT12 names the run header", [](const RunDir&) {}, {{"FORT12", "fort.93"}},
       "the run header ./fort.93 is the same file as the compact line file ./fort.93"},
      {"fort.14 a hard link of fort.12",
       [](const RunDir& d) {
         std::filesystem::remove(d.file("fort.14"));
         std::filesystem::create_hard_link(d.file("fort.12"), d.file("fort.14"));
       },
       {}, "the full line file ./fort.14 is the same file as the compact line file ./fort.12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    make_fresh_run(dir);
    c.make(dir);
    const auto before = dir.snapshot();
    const auto before_elsewhere = elsewhere.snapshot();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"repair"}, {"repair", "--dry-run"}}) {
      const RunResult r = util(dir, args, c.env);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("linex-util repair: cannot repair .: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    }
    const RunResult check = util(dir, {"check"}, c.env);
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_NE(check.out.find("problem  " + c.refusal.substr(0, c.refusal.find(" is "))), std::string::npos)
        << check.out;
    EXPECT_TRUE(dir.snapshot() == before);
    EXPECT_TRUE(elsewhere.snapshot() == before_elsewhere);
  }
}

// repair only reads the run header: after a failed run whose header is read only (a header that
// only the pipeline's own steps may write), it still cuts the line files back.
TEST(UtilRefusals, RepairReadsAReadOnlyHeader) {
  RunDir dir;
  make_clean_runs(dir, 5, 1);
  const Bytes header = dir.read("fort.93");
  const Bytes compact = dir.read("fort.12");
  const Bytes full = dir.read("fort.14");
  dir.append("fort.12", Bytes(compact.begin(), compact.begin() + 2 * kCompactRecordBytes));
  dir.append("fort.14", Bytes(full.begin(), full.begin() + kFullRecordBytes));
  for (const char* name : {"fort.12", "fort.14"}) dir.chmod(name, 0666);
  dir.chmod("fort.93", 0444);
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"repair"};
  o.unprivileged = true;
  const RunResult r = dir.run(o);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir.read("fort.12"), compact);
  EXPECT_EQ(dir.read("fort.14"), full);
  EXPECT_EQ(dir.read("fort.93"), header);
}

// init --force replaces the header and the line files; while a run holds the run lock on any of
// them (here, this test holding the same lock), it refuses, or the run would go on writing into
// files that are gone. Once the lock is free it replaces them and says what it discarded.
TEST(UtilRefusals, InitRefusesWhileARunHoldsTheLock) {
  const std::vector<std::string> init = {"init", ".", "--wlbeg", "500", "--wlend", "520", "--resolution", "500000",
                                         "--force"};
  RunDir dir;
  make_clean_runs(dir, 5, 1);
  dir.append("fort.12", Bytes(13, 0x20));  // and a torn record
  const auto before = dir.snapshot();
  for (const std::string name : {"fort.12", "fort.14", "fort.93"}) {
    SCOPED_TRACE(name);
    const int fd = ::open(dir.file(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lock_exclusive(fd), 0);
    const RunResult r = util(dir, init);
    ::close(fd);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "linex-util init: cannot replace ./" + name +
                         ": a run is in progress (it is locked by another process)\n");
    EXPECT_TRUE(dir.snapshot() == before);
  }
  const RunResult r = util(dir, init);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            "discarded the 5 records of ./fort.12 and the 13 bytes after them\n"
            "discarded the 5 records of ./fort.14\n"
            "initialised .: window 500..520 nm in air, resolution 500000\n");
  EXPECT_TRUE(dir.read("fort.12").empty());
}

// A run directory whose line files or header link to another run's: repair (a dry run too, and
// the recount of a wrapped NLINES) and init --force refuse, naming where the link leads, and the
// other run keeps every byte (repair used to cut its files to the fresh directory's NLINES of 0).
TEST(UtilRefusals, CommandsThatCutOrRewriteRefuseALinkedRunFile) {
  const std::vector<std::string> init = {"init", ".", "--wlbeg", "500", "--wlend", "520", "--resolution", "500000",
                                         "--force"};
  const struct {
    std::vector<std::string> linked;  // the files of this run made links to the other run's
    std::vector<std::string> args;
    std::string first_link;  // the one the refusal names
    std::string rule;
  } cases[] = {
      {{"fort.12", "fort.14"}, {"repair"}, "fort.12", "repair cuts and rewrites only a run directory's own files"},
      {{"fort.12", "fort.14"}, {"repair", "--dry-run"}, "fort.12", "repair cuts and rewrites only"},
      {{"fort.14"}, {"repair"}, "fort.14", "never through a link"},
      {{"fort.12", "fort.14", "fort.93"}, {"repair"}, "fort.12", "never through a link"},
      {{"fort.93"}, {"repair", "--nlines-from-files"}, "fort.93", "never through a link"},
      {{"fort.12", "fort.14"}, init, "fort.12", "init --force replaces only a run directory's own files"},
      {{"fort.93"}, init, "fort.93", "init --force replaces only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " with " + c.linked[0] + " linked");
    RunDir other;
    make_clean_runs(other, 3, 1);
    if (c.args.back() == "--nlines-from-files") {  // an NLINES wrapped negative, which it would set
      other.write("fort.93", framed(header_payload(HeaderSpec{.nlines = -5})));
    }
    const Bytes compact = other.read("fort.12");
    other.append("fort.12", Bytes(compact.begin(), compact.begin() + 17));  // torn, which repair would cut
    RunDir dir;
    make_fresh_run(dir);
    for (const std::string& name : c.linked) {
      std::filesystem::remove(dir.file(name));
      std::filesystem::create_symlink(other.file(name), dir.file(name));
    }
    const auto before = other.snapshot();
    const auto before_here = dir.snapshot();
    const RunResult r = util(dir, c.args);
    EXPECT_EQ(r.exit_status, 1);
    const std::string link = "./" + c.first_link + " is a symbolic link to " + other.file(c.first_link);
    const std::string expected =
        c.args[0] == "repair" ? "linex-util repair: cannot repair .: " + link + ": " : "linex-util init: " + link + ": ";
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.rule), std::string::npos) << r.err;
    EXPECT_TRUE(other.snapshot() == before);
    EXPECT_TRUE(dir.snapshot() == before_here);
  }
}

// plot writes a drawing only where nothing of the pipeline's is lost: never over a file it reads,
// a run directory's file or a packed line list, nor through a link to one; an earlier drawing is
// replaced.
TEST(UtilRefusals, PlotNeverDrawsOverWhatThePipelineKeeps) {
  RunDir shared;  // a packed list shared by runs, reached through the run's link
  const struct {
    const char* what;
    std::vector<std::string> args;  // after "plot fort.14"
    std::string refusal;            // in the message; empty: the plot is written
  } cases[] = {
      {"the run's link to a shared list", {"-o", "fort.11"},
       "the output fort.11 (a symbolic link to " + shared.file("list.bin") +
           ") is named as the packed line list (fort.11) of a run directory"},
      {"the input", {"-o", "fort.14"}, "the output fort.14 is the input fort.14 (the same file)"},
      {"the header beside the input", {"-o", "fort.93"}, "the output fort.93 is the input fort.93 (the same file)"},
      {"the named header", {"--header", "head.bin", "-o", "head.bin"}, "the output head.bin is the input head.bin"},
      {"an empty compact line file", {"-o", "fort.12"}, "the output fort.12 is named as the compact line file (fort.12)"},
      {"a copy of a full line file", {"-o", "lines.copy"}, "the output lines.copy is a full line file (fort.14;"},
      {"a link to a packed list", {"-o", "plot.svg"},
       "the output plot.svg (a symbolic link to " + shared.file("list.bin") +
           ") is a packed line list (binary, 16-byte records)"},
      {"an earlier drawing", {"-o", "old.svg"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    make_clean_runs(dir, 3, 1);
    shared.write("list.bin", dir.read("fort.11"));
    std::filesystem::remove(dir.file("fort.11"));
    std::filesystem::create_symlink(shared.file("list.bin"), dir.file("fort.11"));
    std::filesystem::create_symlink(shared.file("list.bin"), dir.file("plot.svg"));
    dir.write("lines.copy", dir.read("fort.14"));
    dir.write("head.bin", dir.read("fort.93"));
    dir.write_text("old.svg", "<svg/>\n");
    const auto before = dir.snapshot();
    const auto before_shared = shared.snapshot();
    std::vector<std::string> args = {"plot", "fort.14"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = util(dir, args);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_NE(dir.read("old.svg"), before.at("old.svg"));
      continue;
    }
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err.rfind("linex-util plot: " + c.refusal, 0), 0u) << r.err;
    EXPECT_TRUE(dir.snapshot() == before);
    EXPECT_TRUE(shared.snapshot() == before_shared);
  }
}

}  // namespace
}  // namespace linex::testing
