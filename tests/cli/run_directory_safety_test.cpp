// What keeps a run directory whole when runs share files, meet torn files left by a killed run,
// or fail while rewriting the header: the run refuses before writing, or puts back what it
// changed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/invariants.h"
#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

TEST(RunDirectorySafety, TwoUnitsOnOneFileAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    const char* var;    // environment variable naming another unit's file, or nullptr
    const char* value;
    const char* link;   // fort.12 replaced by a link of this kind to fort.14: "hard", "symbolic"
    int unit;           // the later of the two connects, where the run ends
    const char* file;   // the name the report shows for it
    int error = 31;
  } cases[] = {
      {"FORT12 names the full line file", "FORT12", "fort.14", nullptr, 14, "fort.14"},
      {"fort.12 a hard link of fort.14", nullptr, nullptr, "hard", 14, "fort.14"},
      {"fort.12 a symbolic link to fort.14", nullptr, nullptr, "symbolic", 14, "fort.14"},
      {"FORT12 names the line list", "FORT12", "fort.11", nullptr, 12, "fort.11"},
      // Unit 14 connects before the header; a header file is no whole number of full records.
      {"FORT14 names the run header", "FORT14", "fort.93", nullptr, 14, "fort.93", 24},
      {"FORT93 names the compact line file", "FORT93", "fort.12", nullptr, 93, "fort.12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    if (c.link != nullptr) {
      std::filesystem::remove(dir.file("fort.12"));
      if (std::string(c.link) == "hard") {
        std::filesystem::create_hard_link(dir.file("fort.14"), dir.file("fort.12"));
      } else {
        std::filesystem::create_symlink("fort.14", dir.file("fort.12"));
      }
    }
    const auto before = dir.snapshot();
    RunOptions options;
    if (c.var != nullptr) options.env[c.var] = c.value;
    const RunResult r = dir.run(options);
    const std::string text = c.error == 31 ? "file already connected to another unit" : "end-of-file during read";
    EXPECT_TRUE(ended_with(r, c.error, text + ", unit " + std::to_string(c.unit) + ", file " + dir.file(c.file)));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// A console channel or failure report file that is one of the four data files is refused as a
// second unit on one file is, before anything is read or written; and a report never lands in a
// data file, also when the run fails before that refusal could be made.
TEST(RunDirectorySafety, ConsoleAndReportFilesAreNotDataFiles) {
  const struct {
    const char* var;
    const char* value;
    const char* link;     // value made a link to this data file: "hard:NAME", "symbolic:NAME"
    const char* missing;  // a data file removed first, or nullptr
    int error;
    int unit;
    const char* file;  // the name the report shows
  } cases[] = {
      {"FORT6", "fort.11", nullptr, nullptr, 31, 6, "fort.11"},
      {"FORT6", "list.lnk", "symbolic:fort.11", nullptr, 31, 6, "list.lnk"},
      {"FOR_PRINT", " fort.14 ", nullptr, nullptr, 31, -1, "fort.14"},
      {"FOR_PRINT", "trace.txt", "hard:fort.12", nullptr, 31, -1, "trace.txt"},
      {"FORT0", "fort.93", nullptr, nullptr, 31, 0, "fort.93"},
      {"FORT0", "err.lnk", "symbolic:fort.11", nullptr, 31, 0, "err.lnk"},
      // A run that fails before the refusal: its own failure, reported on standard error.
      {"FORT0", "fort.11", nullptr, "fort.93", 29, 93, "fort.93"},
      {"FOR_DIAGNOSTIC_LOG_FILE", "fort.12", nullptr, "fort.93", 29, 93, "fort.93"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + "=" + c.value + (c.link ? std::string(" -> ") + c.link : ""));
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    if (c.missing != nullptr) std::filesystem::remove(dir.file(c.missing));
    if (c.link != nullptr) {
      const std::string link(c.link);
      const std::string target = link.substr(link.find(':') + 1);
      if (link.starts_with("hard:")) {
        std::filesystem::create_hard_link(dir.file(target), dir.file(c.value));
      } else {
        std::filesystem::create_symlink(target, dir.file(c.value));
      }
    }
    const auto before = dir.snapshot();
    RunOptions options;
    options.env[c.var] = c.value;
    const RunResult r = dir.run(options);
    const std::string text = c.error == 31 ? "file already connected to another unit" : "file not found";
    EXPECT_TRUE(ended_with(r, c.error, text + ", unit " + std::to_string(c.unit) + ", file " + dir.file(c.file),
                           c.error == 31 ? "" : "No such file or directory"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

TEST(RunDirectorySafety, DevicesMayServeSeveralUnits) {
  RunDir dir;
  dir.make_run(HeaderSpec{}, selected_lines(3));
  RunOptions options;
  options.env["FORT12"] = "/dev/null";
  options.env["FORT14"] = "/dev/null";
  const RunResult r = dir.run(options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("         3 LINES WRITTEN ON TAPE 12\n"), std::string::npos) << r.out;
}

// A run holds its lock on the line files and the header for its whole life; a second run (here,
// this test holding the same lock) on the same files ends at its connect, before it writes.
TEST(RunDirectorySafety, OneRunAtATimeOnTheSameFiles) {
  for (const char* locked : {"fort.12", "fort.14", "fort.93"}) {
    SCOPED_TRACE(locked);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    const int fd = ::open(dir.file(locked).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lock_exclusive(fd), 0);
    const auto before = dir.snapshot();
    const RunResult r = dir.run();
    const int unit = std::stoi(std::string(locked).substr(5));
    EXPECT_TRUE(ended_with(r, 269,
                           "An other process has this file locked for shared/exclusive use, unit " +
                               std::to_string(unit) + ", file " + dir.file(locked),
                           "Resource temporarily unavailable"));
    EXPECT_EQ(dir.snapshot(), before);
    ::close(fd);
    EXPECT_EQ(dir.run().exit_status, 0) << "the lock goes with its holder";
  }
}

// A killed run can leave a line file ending inside a record; appended to, the records after the
// tear would be lost to every reader. A write cut short often ends in what looks like a length
// word (a record's payload ends in zero bytes), so the last record of real line files is cut at
// every byte: linex refuses each at its connect (24) and check reports it; repair refuses it,
// changing nothing, when it is a record NLINES counts, and cuts it off when it lies past NLINES.
// A sanitizer build, which starts each program several times slower, walks every fifth byte and
// the bytes of the two length words; other builds walk every byte.
TEST(RunDirectorySafety, ATearAtAnyByteIsRefused) {
  const std::size_t stride = kAddressSanitizerBuild ? 5 : 1;
  constexpr std::size_t kLines = 3;
  RunDir clean;
  make_clean_runs(clean, kLines, 1);
  const auto whole = clean.snapshot();
  HeaderSpec one_fewer;
  one_fewer.nlines = kLines - 1;
  const Bytes past_nlines_header = framed(header_payload(one_fewer));
  const struct {
    const char* name;
    int unit;
    std::size_t record_bytes;
  } files[] = {{"fort.12", 12, kCompactRecordBytes}, {"fort.14", 14, kFullRecordBytes}};
  RunDir dir;
  for (const auto& f : files) {
    const std::string path = "./" + std::string(f.name);
    for (std::size_t kept = 1; kept < f.record_bytes; ++kept) {
      const bool in_a_length_word = kept < 4 || kept > f.record_bytes - 4;
      if (kept % stride != 0 && !in_a_length_word) continue;
      SCOPED_TRACE(std::string(f.name) + " ends " + std::to_string(kept) + " bytes into its last record");
      for (const auto& [name, bytes] : whole) dir.write(name, bytes);
      const std::uint64_t torn_size = (kLines - 1) * f.record_bytes + kept;
      dir.resize(f.name, torn_size);
      const auto before = dir.snapshot();
      EXPECT_TRUE(ended_with(dir.run(), 24, "end-of-file during read, unit " + std::to_string(f.unit) + ", file " +
                                                dir.file(f.name)));
      const RunResult check = util(dir, {"check"});
      EXPECT_EQ(check.exit_status, 1);
      EXPECT_NE(check.out.find("problem  " + path + ": ends in part of a record"), std::string::npos) << check.out;
      const RunResult repair = util(dir, {"repair"});
      EXPECT_EQ(repair.exit_status, 1);
      EXPECT_NE(repair.err.find(path + " holds 2 whole records, fewer than the 3"), std::string::npos) << repair.err;
      EXPECT_TRUE(dir.snapshot() == before);

      dir.write("fort.93", past_nlines_header);
      EXPECT_EQ(util(dir, {"repair"}).exit_status, 0);
      EXPECT_EQ(dir.read("fort.12").size(), 2 * kCompactRecordBytes);
      EXPECT_EQ(dir.read("fort.14").size(), 2 * kFullRecordBytes);
    }
  }
}

// FORT0 and FOR_DIAGNOSTIC_LOG_FILE naming a FIFO nobody reads: the report never waits for a
// reader; such a target is passed over as an unusable one is.
TEST(RunDirectorySafety, ReportTargetsNeverWait) {
  for (const char* var : {"FORT0", "FOR_DIAGNOSTIC_LOG_FILE"}) {
    SCOPED_TRACE(var);
    RunDir dir;
    ASSERT_EQ(::mkfifo(dir.file("report.fifo").c_str(), 0666), 0);
    RunOptions options;
    options.env[var] = "report.fifo";
    options.deadline_seconds = 20;
    const RunResult r = dir.run(options);  // no fort.11: error 29
    EXPECT_TRUE(ended_with(r, 29, "file not found, unit 11, file " + dir.file("fort.11"), "No such file or directory"));
  }
}

// The header rewrite fails at the file size limit, wherever that lies: the old header is put back
// byte for byte, and the report does not call it damaged. (A limit inside the old header used to
// make putting back the bytes past it fail, though the write never reached them.)
TEST(RunDirectorySafety, AFailedHeaderRewriteKeepsTheOldHeader) {
  for (const std::int64_t limit : {2860, 2856, 2000, 4}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    RunDir dir;
    dir.make_run(HeaderSpec{}, {line_at(iwl_of(500.0))});  // window below the list: no line written
    const auto before = dir.snapshot();
    ASSERT_EQ(before.at("fort.93").size(), 2856u);  // the 2864-byte rewrite passes the limit
    RunOptions options;
    options.file_size_limit = limit;
    const RunResult r = dir.run(options);
    EXPECT_TRUE(ended_with(r, 38, "error during write, unit 93, file " + dir.file("fort.93"), "File too large"));
    EXPECT_EQ(r.err.find(kDamagedFileLine), std::string::npos);
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// A run stopped by SIGTERM, SIGINT or SIGHUP settles its line files (whole records, as many
// compact as full records), leaves the header as it was and ends by the same signal, whatever
// moment the signal comes at; a run that finished first simply completed.
TEST(RunDirectorySafety, AStoppedRunSettlesItsLineFilesAndEndsByTheSignal) {
  const std::vector<PackedLine> lines = selected_lines(600'000);
  const struct {
    int signal;
    int after_ms;
  } cases[] = {{SIGTERM, 1}, {SIGTERM, 40}, {SIGINT, 120}, {SIGHUP, 250}};
  int stopped = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + " after " + std::to_string(c.after_ms) + " ms");
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.wlend = 600.0;  // takes in every line
    header_spec.nlines = 2;  // counts the records of earlier runs
    dir.make_run(header_spec, lines);
    dir.write("fort.12", filler_records(2, 32));
    dir.write("fort.14", filler_records(2, 224));
    const RunFiles before = read_run_files(dir.path());
    RunOptions options;
    options.send = {c.signal, c.after_ms};
    options.deadline_seconds = 60;
    const RunResult r = dir.run(options);
    const RunFiles after = read_run_files(dir.path());
    if (r.signal == 0) {
      EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}), "");
      continue;
    }
    ++stopped;
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(after.header, before.header);
    const std::vector<Bytes> compact = records_of(after.compact);
    const std::vector<Bytes> full = records_of(after.full);
    EXPECT_EQ(compact.size(), full.size());
    EXPECT_EQ(after.compact.size() % 40, 0u);
    EXPECT_EQ(after.full.size() % 232, 0u);
  }
  EXPECT_GT(stopped, 0) << "every run finished before its signal";
}

// The way back after a kill: a run killed (SIGKILL) or stopped (SIGTERM, SIGINT) at any moment
// leaves what `linex-util check` finds and `linex-util repair` mends, and a re-run then leaves
// exactly the files of two clean runs. A batch system resubmitting the job without a repair gets
// a refusal that changes nothing: the re-run never appends behind lines the header does not count.
TEST(RunDirectorySafety, CheckRepairAndRerunAfterAKillGiveTheCleanRunsFiles) {
  HeaderSpec header_spec;
  header_spec.wlend = 600.0;  // takes in every line
  const std::vector<PackedLine> lines = selected_lines(300'000);
  const auto two_runs = [&](const RunDir& dir) {
    dir.make_run(header_spec, lines);
    ASSERT_EQ(dir.run().exit_status, 0);
  };
  RunDir clean;
  two_runs(clean);
  ASSERT_EQ(clean.run().exit_status, 0);
  const RunFiles clean_files = read_run_files(clean.path());

  const struct {
    int signal;
    int after_ms;
  } cases[] = {{SIGKILL, 3}, {SIGKILL, 12}, {SIGKILL, 25}, {SIGTERM, 10}, {SIGINT, 30}};
  int stopped = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + " after " + std::to_string(c.after_ms) + " ms");
    RunDir dir;
    two_runs(dir);  // one complete run, then one that is stopped
    const RunFiles before = read_run_files(dir.path());
    RunOptions options;
    options.send = {c.signal, c.after_ms};
    options.deadline_seconds = 60;
    const RunResult killed = dir.run(options);
    if (killed.signal == 0) {  // it finished first
      EXPECT_EQ(killed.exit_status, 0) << killed.err;
      EXPECT_TRUE(read_run_files(dir.path()).full == clean_files.full);
      continue;
    }
    EXPECT_EQ(killed.signal, c.signal);
    ++stopped;
    const RunFiles after = read_run_files(dir.path());
    EXPECT_TRUE(after.header == before.header);
    if (c.signal == SIGTERM) {
      EXPECT_EQ(records_of(after.compact).size(), records_of(after.full).size());
    }

    const bool changed = after.compact != before.compact || after.full != before.full;
    if (changed) {
      const auto stopped_files = dir.snapshot();
      const RunResult resubmitted = dir.run();
      const auto failure = reported_failure(resubmitted.err);
      ASSERT_TRUE(failure) << resubmitted.err;
      EXPECT_TRUE(failure->error == 32 || failure->error == 24) << resubmitted.err;
      EXPECT_TRUE(dir.snapshot() == stopped_files);
    }

    const RunResult check = util(dir, {"check"});
    EXPECT_EQ(check.exit_status, changed ? 1 : 0) << check.out;
    const RunResult repair = util(dir, {"repair"});
    EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
    EXPECT_EQ(util(dir, {"check"}).exit_status, 0);
    const RunFiles repaired = read_run_files(dir.path());
    EXPECT_TRUE(repaired.compact == before.compact && repaired.full == before.full);

    ASSERT_EQ(dir.run().exit_status, 0);
    const RunFiles rerun = read_run_files(dir.path());
    EXPECT_TRUE(rerun.compact == clean_files.compact);
    EXPECT_TRUE(rerun.full == clean_files.full);
    EXPECT_TRUE(rerun.header == clean_files.header);
  }
  EXPECT_GT(stopped, 0) << "every run finished before its signal";
}

}  // namespace
}  // namespace linex::testing
