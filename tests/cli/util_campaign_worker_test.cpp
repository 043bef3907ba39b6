// A worker that meets one bad run (its command moved its files away, its directory gone, a file
// it cannot write) fails that run alone, with the reason in its outcome or summary, and goes on
// with the others; a list that goes away stops it with one message; a run that a linex started by
// hand holds, or that --runs names twice, is said as it is; what runs wrote reaches the terminal
// with its control bytes written out; and limits on file size and open files are said as such.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

std::string run_dir(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "c/runs/%06d/", k);
  return name;
}

RunResult campaign(const RunDir& dir, std::vector<std::string> args, const RunOptions& base = {}) {
  RunOptions o = base;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"campaign"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.deadline_seconds = 60;
  return dir.run(o);
}

std::vector<std::string> init_args(int runs) {
  return {"init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", std::to_string(400 + runs), "--step", "1",
          "--resolution", "500000", "--command", "exit 0"};
}

// `runs` 1-nm windows from 400 nm over list.bin, run by `exit 0` unless run says otherwise.
void make_campaign(const RunDir& dir, int runs = 3) {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(400.0 + runs + 1); iwl += 25) lines.push_back(line_at(iwl));
  dir.write("list.bin", packed_list(lines));
  const RunResult r = campaign(dir, init_args(runs));
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// `command` in run 000001 only; the others exit 0.
std::vector<std::string> run_1_does(const std::string& command) {
  return {"run", "c", "--command-changed", "--command", "[ \"$LINEX_CAMPAIGN_RUN\" != 000001 ] || { " + command + "; }"};
}

TEST(UtilCampaignWorkerTest, OneBadRunStopsNothing) {
  struct Case {
    const char* name;
    std::function<void(const RunDir&)> before;  // what is done to run 000001 before the worker
    std::vector<std::string> args;              // after "campaign"
    std::string said;                           // run 000001's line in the summary, after its window
    std::string status;                         // and in status
    bool needs_permissions = false;             // root passes over file permissions
  };
  const auto nothing = [](const RunDir&) {};
  const Case cases[] = {
      {"fort.14 moved away", nothing, run_1_does("mv fort.14 moved"),
       "exit 0: cannot read {run}/fort.14: No such file or directory", "failed   000001  401..402 nm  exit 0: "},
      {"fort.12 removed, exit 3", nothing, run_1_does("rm fort.12; exit 3"), "exit 3",
       "failed   000001  401..402 nm  exit 3"},
      {"a directory as fort.14", nothing, run_1_does("rm fort.14 && mkdir fort.14"), "exit 0: ",
       "failed   000001  401..402 nm  exit 0: "},
      {"the run directory removed", [](const RunDir& d) { std::filesystem::remove_all(d.file(run_dir(1))); },
       {"run", "c"}, "not run: the run directory {run} is missing; nothing was written there",
       "damaged  000001  401..402 nm  the run directory is missing; 'linex-util campaign init --force' lays it out"},
      {"a plain file as the run directory",
       [](const RunDir& d) {
         std::filesystem::remove_all(d.file(run_dir(1)));
         d.write_text("c/runs/000001", "notes");
       },
       {"run", "c"}, "not run: the run directory {run} is not a directory; nothing was written there",
       "damaged  000001  401..402 nm  the run directory is not a directory; "},
      {"a directory as campaign.out",
       [](const RunDir& d) {
         std::filesystem::remove(d.file(run_dir(1) + "campaign.out"));
         std::filesystem::create_directory(d.file(run_dir(1) + "campaign.out"));
       },
       {"run", "c"}, "not run: cannot write {run}/campaign.out: Is a directory",
       "failed   000001  401..402 nm  not run: cannot write "},
      {"campaign.out not writable",  // as an earlier run under sudo leaves it: there, and not the user's
       [](const RunDir& d) {
         d.write_text(run_dir(1) + "campaign.out", "");
         d.chmod(run_dir(1) + "campaign.out", 0444);
       },
       {"run", "c"}, "not run: cannot write {run}/campaign.out: Permission denied",
       "failed   000001  401..402 nm  not run: cannot write ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permissions && ::geteuid() == 0) {
      std::printf("skipped '%s': root writes a file whatever its permissions\n", c.name);
      continue;
    }
    RunDir dir;
    make_campaign(dir);
    c.before(dir);
    const RunResult r = campaign(dir, c.args);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(": 3 runs: 2 done, 1 failed"), std::string::npos) << r.out << r.err;
    std::string said = "\nfailed   000001  401..402 nm  " + c.said;
    if (const std::size_t at = said.find("{run}"); at != std::string::npos) said.replace(at, 5, dir.file("c/runs/000001"));
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    EXPECT_NE(r.err.find("1 run failed"), std::string::npos) << r.err;
    // The runs finished around it keep their outcomes, and are not run again.
    for (const int k : {0, 2}) EXPECT_TRUE(dir.exists(run_dir(k) + "campaign.outcome")) << k;
    const RunResult status = campaign(dir, {"status", "c"});
    EXPECT_NE(status.out.find(": 3 runs: 2 done, "), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\n" + c.status), std::string::npos) << status.out;
    const RunResult again = campaign(dir, {"run", "c"});
    EXPECT_NE(again.out.find(", 2 done before"), std::string::npos) << again.out;
  }
}

// The list gone while the worker runs: it stops with one message, the run that was going keeps
// what it ended with, the runs not reached stay as they were, and no run is failed for it.
TEST(UtilCampaignWorkerTest, AListThatGoesAwayStopsTheWorker) {
  RunDir dir;
  make_campaign(dir, 4);
  const RunResult r = campaign(dir, run_1_does("rm " + dir.file("list.bin") + "; exit 7"));
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(": 4 runs: 1 done, 1 failed, 0 done before, 0 running elsewhere, 2 not started"),
            std::string::npos)
      << r.out;
  const std::string gone = "the line list " + dir.file("list.bin") + " cannot be read (No such file or directory)";
  EXPECT_NE(r.out.find("\nstopped: " + gone), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("linex-util campaign: " + gone), 0u) << r.err;
  for (const int k : {2, 3}) EXPECT_FALSE(dir.exists(run_dir(k) + "campaign.outcome")) << k;
  EXPECT_NE(campaign(dir, {"status", "c"}).out.find(": 1 done, 1 failed, 0 running, 2 pending"), std::string::npos);
}

// Runs held by something other than a worker, or named twice.
TEST(UtilCampaignWorkerTest, RunsHeldOrNamedTwice) {
  RunDir dir;
  make_campaign(dir);
  {
    // A linex started by hand in run 000001 holds the run lock on its header.
    const int fd = ::open(dir.file(run_dir(1) + "fort.93").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lock_exclusive(fd), 0);
    const RunResult r = campaign(dir, {"run", "c"});
    EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("run 000001: linex holds the run lock on its files (started by hand, not by a campaign "
                         "worker); passed over\n"),
              std::string::npos)
        << r.out;
    const RunResult status = campaign(dir, {"status", "c"});
    EXPECT_NE(status.out.find(": 2 done, 0 failed, 1 running, 0 pending\nrunning  000001  401..402 nm  linex holds "
                              "the run lock on fort.93 (started by hand, not by a campaign worker)\n"),
              std::string::npos)
        << status.out;
    EXPECT_NE(campaign(dir, {"status", "c", "--csv"}).out.find("\n000001,401,402,running,"), std::string::npos);
    ::close(fd);
  }
  dir.write_text("twice", "000001\n000002\n000001\n 000002\n");
  const RunResult r = campaign(dir, {"run", "c", "--runs", "twice"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(": 2 runs: 1 done, 0 failed, 1 done before, 0 running elsewhere;"), std::string::npos) << r.out;
}

// What a run wrote, or a name from the environment, reaches the terminal with its control bytes
// written out: status (both forms), the run's summary, and check.
TEST(UtilCampaignWorkerTest, ControlBytesAreWrittenOut) {
  RunDir dir;
  make_campaign(dir);
  const RunResult r = campaign(dir, run_1_does("printf '\\033[2J\\033]0;x\\007gone\\n' >&2; exit 1"));
  EXPECT_EQ(r.exit_status, 1);
  const std::string shown = "exit 1: \\x1B[2J\\x1B]0;x\\x07gone";
  EXPECT_NE(r.out.find("failed   000001  401..402 nm  " + shown + "\n"), std::string::npos) << r.out;
  const RunResult status = campaign(dir, {"status", "c"});
  EXPECT_NE(status.out.find("failed   000001  401..402 nm  " + shown + "\n"), std::string::npos) << status.out;
  const RunResult csv = campaign(dir, {"status", "c", "--csv"});
  EXPECT_NE(csv.out.find(",\\x1B[2J\\x1B]0;x\\x07gone\n"), std::string::npos) << csv.out;
  for (const RunResult* out : {&r, &status, &csv}) EXPECT_EQ(out->out.find('\033'), std::string::npos);

  // check names the files FORT12 names, as they are.
  const RunResult check = util(dir, {"check", run_dir(0)}, {{"FORT12", "\033[2Jfort.12"}});
  EXPECT_EQ(check.out.find('\033'), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\\x1B[2Jfort.12"), std::string::npos) << check.out;
}

// A windows CSV as a spreadsheet exports it, byte-order mark first.
TEST(UtilCampaignWorkerTest, AWindowsCsvMayStartWithAByteOrderMark) {
  RunDir dir;
  make_campaign(dir);
  for (const std::string& csv : {std::string("\xEF\xBB\xBFwlbeg_nm,wlend_nm\n400,401\n401,402\n"),
                                 std::string("\xEF\xBB\xBF" "400,401\r\n401,402\r\n")}) {
    dir.write_text("windows.csv", csv);
    const RunResult r = campaign(dir, {"init", "d", "--list", "list.bin", "--windows", "windows.csv", "--resolution",
                                       "500000", "--force"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("laid out 2 runs in "), std::string::npos) << r.out;
  }
}

// Beyond 'ulimit -f', pack and init say so and leave no temporary file; beyond 'ulimit -n',
// init --force says so and changes nothing.
TEST(UtilCampaignWorkerTest, LimitsAreSaidAsSuch) {
  RunDir dir;
  make_campaign(dir, 30);
  ASSERT_EQ(campaign(dir, {"run", "c", "-j", "4"}).exit_status, 0);
  if (kAddressSanitizerBuild) {
    // The sanitizers' runtime opens files of its own to check a call (/proc/self/maps), and
    // reports a false fault when the limit leaves it none.
    std::printf("skipped 'ulimit -n': a sanitized program needs descriptors beyond its own\n");
  } else {
    RunOptions o;
    o.open_files_limit = 16;
    const auto before = directory_entries(dir.file("c"));
    const std::string manifest = text_of(dir.read("c/campaign.manifest"));
    std::vector<std::string> args = init_args(30);
    args.push_back("--force");
    const RunResult r = campaign(dir, args, o);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ulimit -n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("another window"), std::string::npos) << r.err;
    EXPECT_EQ(directory_entries(dir.file("c")), before);
    EXPECT_EQ(text_of(dir.read("c/campaign.manifest")), manifest);
    EXPECT_NE(campaign(dir, {"status", "c"}).out.find(": 30 done, "), std::string::npos);
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string target;  // the file it was writing, in the message
    const char* dir;     // where no temporary file may stay
  };
  std::string big;
  for (int k = 0; k < 2000; ++k) big += std::to_string(500 + k * 0.001) + ",26.00,1.5,-1.0\n";
  dir.write_text("lines.csv", "wavelength_nm,species,elo_ev,loggf\n" + big);
  const Case cases[] = {
      {"pack", {"pack", "lines.csv", "out.bin"}, "out.bin", "."},
      {"campaign init", {"campaign", "init", "e", "--list", "list.bin", "--wlbeg", "400", "--wlend", "800", "--step",
                         "1", "--resolution", "500000", "--command", "exit 0"},
       "e/campaign.manifest", "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.program = LINEX_UTIL_BINARY;
    o.args = c.args;
    o.file_size_limit = 8192;
    o.deadline_seconds = 60;
    const RunResult r = dir.run(o);
    EXPECT_EQ(r.signal, 0) << "SIGXFSZ";
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(c.target + ": File too large"), std::string::npos) << r.err;
    for (const std::string& name : directory_entries(dir.file(c.dir))) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace linex::testing
