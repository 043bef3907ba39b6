// A campaign stopped by a signal, as a batch system stops it: the worker and its runs are
// signalled at once, in any order, and a run stopped so keeps no outcome, whichever process got
// the signal first; a worker blocked anywhere ends by its signal within its grace.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

const char* const kRuns[] = {"c/runs/000000/", "c/runs/000001/"};

void make_campaign(const RunDir& dir) {
  dir.write("list.bin", packed_list({line_at(iwl_of(400.5)), line_at(iwl_of(401.5))}));
  const RunResult r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "402",
                                 "--step", "1", "--resolution", "500000"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// `campaign run c JOBS ARGS` in `dir`, its standard output and error in dir/worker.out, ended by
// SIGALRM after 60 s should it hang.
pid_t start_worker(const RunDir& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& jobs = {"-j", "2"}) {
  std::vector<std::string> all = {LINEX_UTIL_BINARY, "campaign", "run", "c"};
  all.insert(all.end(), jobs.begin(), jobs.end());
  all.insert(all.end(), args.begin(), args.end());
  // The campaign was laid out to run linex; each case runs a command of its own.
  if (std::find(args.begin(), args.end(), "--command") != args.end()) all.push_back("--command-changed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
    const int out = ::open("worker.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::alarm(60);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* envp[] = {"PATH=/usr/bin:/bin", nullptr};
    ::execve(LINEX_UTIL_BINARY, argv.data(), const_cast<char* const*>(envp));
    ::_exit(254);
  }
  return pid;
}

// The FIFO `ready` in the campaign's directory, on which each run's command announces itself
// with a line "NNNNNN PID" (kAnnounce) before it waits; held open here for reading and writing,
// so that neither side's open waits for the other.
const std::string kAnnounce = "echo $LINEX_CAMPAIGN_RUN $$ >> ../../../ready; ";

class Announcements {
 public:
  explicit Announcements(const RunDir& dir) {
    EXPECT_EQ(::mkfifo(dir.file("ready").c_str(), 0600), 0);
    fd_ = ::open(dir.file("ready").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~Announcements() { ::close(fd_); }
  // Blocks until `count` runs have announced themselves; the process ids of both runs, run 0's
  // first (-1 for one not announced).
  std::vector<pid_t> runs(long count = 2) const {
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < count) {
      char buf[64];
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buf, static_cast<std::size_t>(got));
    }
    std::vector<pid_t> pids(2, -1);
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      const std::size_t k = std::stoul(text.substr(at));
      if (k < pids.size()) pids[k] = static_cast<pid_t>(std::stol(text.substr(text.find(' ', at) + 1)));
    }
    return pids;
  }

 private:
  int fd_ = -1;
};

// Blocks until the worker has reaped the process `pid` (a zombie still answers kill 0).
void wait_until_reaped(pid_t pid) {
  while (pid > 0 && ::kill(pid, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void signal_process(pid_t pid, int signal) {
  if (pid > 0) ::kill(pid, signal);
}

// Orphaned processes come back to the test, which waits for them all.
class OrphanCatcher {
 public:
  OrphanCatcher() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanCatcher() {
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

TEST(CampaignStopTest, ARunStoppedWithItsWorkerKeepsNoOutcome) {
  // Each run announces its process id and waits; `exec` makes the run's process the sleep itself.
  const std::string waits = kAnnounce + "exec sleep 300";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "campaign run c -j 2"
    // Stops the worker `worker` whose runs are `runs`, as the case says.
    std::function<void(pid_t worker, const std::vector<pid_t>& runs)> stop;
    bool stopped;  // the worker ends by SIGTERM and no run has an outcome; else the runs failed
  };
  // The worker's signal at once, or once the worker has seen its runs end (well within the 2 s
  // it holds back their outcomes for a stop).
  const auto runs_then_worker = [](bool after_reaped) {
    return [after_reaped](pid_t worker, const std::vector<pid_t>& runs) {
      for (const pid_t r : runs) signal_process(r, SIGTERM);
      if (after_reaped) {
        for (const pid_t r : runs) wait_until_reaped(r);
      }
      signal_process(worker, SIGTERM);
    };
  };
  const Case cases[] = {
      {"the runs, then at once the worker, as a batch system signals a task", {"--command", waits},
       runs_then_worker(false), true},
      {"the runs, and the worker once it has seen them end", {"--command", waits}, runs_then_worker(true), true},
      {"the worker alone: it stops its runs", {"--command", waits},
       [](pid_t worker, const std::vector<pid_t>&) { signal_process(worker, SIGTERM); }, true},
      {"SIGINT and SIGHUP to the runs, SIGHUP to the worker", {"--command", waits},
       [](pid_t worker, const std::vector<pid_t>& runs) {
         signal_process(runs[0], SIGINT);
         signal_process(runs[1], SIGHUP);
         signal_process(worker, SIGHUP);
       },
       true},
      {"runs that ignore SIGTERM: killed after the grace",
       {"--stop-grace", "0.3", "--command", "trap '' TERM; " + waits},
       [](pid_t worker, const std::vector<pid_t>&) { signal_process(worker, SIGTERM); }, true},
      {"the runs alone: the worker is not stopped, and they failed", {"--command", waits},
       [](pid_t, const std::vector<pid_t>& runs) {
         for (const pid_t r : runs) signal_process(r, SIGTERM);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    const Announcements announced(dir);
    const OrphanCatcher catcher;
    const pid_t worker = start_worker(dir, c.args);
    const std::vector<pid_t> runs = announced.runs();
    c.stop(worker, runs);
    int status = 0;
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    const std::string said = text_of(dir.read("worker.out"));
    for (const pid_t r : runs) EXPECT_TRUE(::kill(r, 0) != 0 || ::waitpid(r, nullptr, WNOHANG) == r) << "a run lives on";
    if (c.stopped) {
      ASSERT_TRUE(WIFSIGNALED(status)) << said;
      EXPECT_NE(WTERMSIG(status), SIGALRM) << "held up: " << said;
      EXPECT_NE(said.find(": 2 runs: 0 done, 0 failed, 0 done before, 0 running elsewhere, 2 stopped;"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("\nstopped by signal "), std::string::npos) << said;
      for (const char* run : kRuns) EXPECT_FALSE(dir.exists(std::string(run) + "campaign.outcome")) << run;
      EXPECT_NE(util(dir, {"campaign", "status", "c"}).out.find("0 failed, 0 running, 2 pending"), std::string::npos);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << said;
      EXPECT_EQ(WEXITSTATUS(status), 1) << said;
      for (const char* run : kRuns) {
        EXPECT_NE(text_of(dir.read(std::string(run) + "campaign.outcome")).find("\nend signal 15\n"), std::string::npos);
      }
    }
  }
}

// A worker stopped with runs not yet started names them, so that its summary adds up to its
// share: one run stopped, one never started (-j1, the joined form make and ctest take).
TEST(CampaignStopTest, AStoppedWorkerCountsTheRunsItDidNotStart) {
  RunDir dir;
  make_campaign(dir);
  const Announcements announced(dir);
  const OrphanCatcher catcher;
  const pid_t worker = start_worker(dir, {"--command", kAnnounce + "exec sleep 300"}, {"-j1"});
  announced.runs(1);
  ::kill(worker, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(worker, &status, 0), worker);
  const std::string said = text_of(dir.read("worker.out"));
  ASSERT_TRUE(WIFSIGNALED(status)) << said;
  EXPECT_NE(said.find(": 2 runs: 0 done, 0 failed, 0 done before, 0 running elsewhere, 1 stopped, 1 not started;"),
            std::string::npos)
      << said;
}

// Where else a worker may wait: on a list of runs from a FIFO nobody writes yet, and in a run
// that takes its time. SIGTERM ends it, by that signal, within its grace. The signal comes once
// the worker is there: it has opened the FIFO, or both runs have started.
TEST(CampaignStopTest, AWorkerBlockedAnywhereEndsBySigterm) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"reading its list of runs from a FIFO", {"--runs", "fifo"}},
      {"a run that sleeps", {"--command", kAnnounce + "sleep 300"}},
      {"a run that sleeps, ignoring SIGTERM", {"--stop-grace", "0.2", "--command", "trap '' TERM; " + kAnnounce + "sleep 300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const Announcements announced(dir);
    const OrphanCatcher catcher;
    const pid_t worker = start_worker(dir, c.args);
    int writer = -1;
    if (c.args[0] == "--runs") {
      writer = ::open(dir.file("fifo").c_str(), O_WRONLY | O_CLOEXEC);  // returns once the worker opened it
    } else {
      announced.runs();
    }
    ::kill(worker, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    if (writer >= 0) ::close(writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << text_of(dir.read("worker.out"));
    for (const char* run : kRuns) EXPECT_FALSE(dir.exists(std::string(run) + "campaign.outcome")) << run;
  }
}

}  // namespace
}  // namespace linex::testing
