// A campaign killed by SIGKILL at several moments, then run again: only the runs that were not
// done run again (the outcome of every done run is left untouched), and every run directory ends
// byte for byte as an uninterrupted campaign leaves it. The kill takes either the campaign
// alone (its runs go on, holding their claims, and end unrecorded) or its whole process group,
// as a node failure would. The kill comes at a moment the test chooses, not at one it hopes for:
// the runs from a chosen one on wait at a gate after linex until the test has killed the worker.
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
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

constexpr int kRuns = 40;

// 399..441 nm, a line at every fourth IWL: each 1-nm window's run writes about 3,800 lines.
std::vector<PackedLine> dense_lines() {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(441.0); iwl += 4) lines.push_back(line_at(iwl));
  return lines;
}

std::string run_dir(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "c/runs/%06d", k);
  return name;
}

// Each run is linex, then, when the test planted `hold-NNNNNN` for it and no `open` is there yet,
// a gate: the run writes its number into the FIFO `ready` and waits until `open` appears. The
// gate writes nothing into the run directory, so a run that passed it leaves what linex alone
// leaves. Paths are relative to the run directory, c/runs/NNNNNN.
const std::string kGatedLinex = std::string("'") + LINEX_BINARY +
                                "' && if [ -e ../../../hold-$LINEX_CAMPAIGN_RUN ] && [ ! -e ../../../open ]; then "
                                "echo $LINEX_CAMPAIGN_RUN >> ../../../ready; "
                                "while [ ! -e ../../../open ]; do sleep 0.01; done; fi";

void make_campaign(const RunDir& dir) {
  dir.write("list.bin", packed_list(dense_lines()));
  const RunResult r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend",
                                 std::to_string(400 + kRuns), "--step", "1", "--resolution", "500000",
                                 "--command", kGatedLinex});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// Holds the runs from `first` on at the gate; the FIFO they announce themselves on stays open
// here for reading and writing, so that neither side's open waits for the other.
class Gate {
 public:
  Gate(const RunDir& dir, int first) : dir_(dir) {
    for (int k = first; k < kRuns; ++k) dir.write("hold-" + run_dir(k).substr(7), Bytes{});
    EXPECT_EQ(::mkfifo(dir.file("ready").c_str(), 0600), 0);
    fd_ = ::open(dir.file("ready").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~Gate() { ::close(fd_); }
  // Blocks until `n` runs have come to the gate; their numbers in the order they came.
  std::vector<int> wait_for(int n) const {
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < n) {
      char buf[64];
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buf, static_cast<std::size_t>(got));
    }
    std::vector<int> runs;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) runs.push_back(std::stoi(text.substr(at)));
    return runs;
  }
  // Lets every run through, those waiting now and those of later campaigns.
  void open() const { dir_.write("open", Bytes{}); }

 private:
  const RunDir& dir_;
  int fd_ = -1;
};

// `campaign run c -j 2` in `dir`, in a process group of its own, its output discarded.
pid_t start_campaign(const RunDir& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const char* argv[] = {LINEX_UTIL_BINARY, "campaign", "run", "c", "-j", "2", nullptr};
    const char* envp[] = {"PATH=/usr/bin:/bin", nullptr};
    ::execve(LINEX_UTIL_BINARY, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    ::_exit(254);
  }
  ::setpgid(pid, pid);
  return pid;
}

int outcomes_in_place(const RunDir& dir) {
  int n = 0;
  for (int k = 0; k < kRuns; ++k) n += dir.exists(run_dir(k) + "/campaign.outcome") ? 1 : 0;
  return n;
}

struct FileIdentity {
  Bytes bytes;
  ino_t inode = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity(const RunDir& dir, const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
  return {dir.read(name), st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The names and bytes of a run directory's files; the outcome without its wall time.
std::map<std::string, Bytes> run_files_of(const RunDir& dir, int k) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(run_dir(k)))) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      files[name] = {};
      continue;
    }
    Bytes bytes = dir.read(run_dir(k) + "/" + name);
    if (name == "campaign.outcome") {
      std::string text = text_of(bytes);
      const std::size_t at = text.find("wall_seconds ");
      if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
      bytes.assign(text.begin(), text.end());
    }
    files[name] = bytes;
  }
  return files;
}

// Orphaned runs come back to this process, so that the test can wait for them to end.
class OrphanCatcher {
 public:
  OrphanCatcher() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanCatcher() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  // Waits for every child and former grandchild of this process.
  static void wait_all() {
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
  }
};

TEST(CampaignKillTest, AKilledCampaignRunAgainRunsOnlyWhatWasNotDoneAndEndsAsAnUninterruptedOne) {
  RunDir reference;
  make_campaign(reference);
  reference.write("open", Bytes{});
  const RunResult clean = util(reference, {"campaign", "run", "c", "-j", "2"});
  ASSERT_EQ(clean.exit_status, 0) << clean.err;

  const struct {
    int outcomes_before_kill;  // the kill comes once this many runs are done, and the next two wait
    bool whole_group;
  } cases[] = {{0, true}, {3, false}, {12, true}, {kRuns - 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outcomes_before_kill) + (c.whole_group ? ", whole group" : ", campaign only"));
    RunDir dir;
    make_campaign(dir);
    const Gate gate(dir, c.outcomes_before_kill);
    const OrphanCatcher catcher;
    const pid_t pid = start_campaign(dir);
    // With -j 2 both places hold gated runs once two have come to the gate: nothing more runs.
    const std::vector<int> waiting = gate.wait_for(2);
    EXPECT_EQ(waiting.size(), 2u);
    for (const int k : waiting) EXPECT_GE(k, c.outcomes_before_kill);
    // The runs before the gate are done; their last outcome may still be on its way into place.
    while (outcomes_in_place(dir) < c.outcomes_before_kill) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(c.whole_group ? -pid : pid, SIGKILL);
    // The gated runs live on in process groups of their own: let them end, unrecorded.
    gate.open();
    OrphanCatcher::wait_all();

    std::map<int, FileIdentity> done_before;
    for (int k = 0; k < kRuns; ++k) {
      if (dir.exists(run_dir(k) + "/campaign.outcome")) done_before[k] = identity(dir, run_dir(k) + "/campaign.outcome");
    }
    EXPECT_EQ(done_before.size(), static_cast<std::size_t>(c.outcomes_before_kill));

    const RunResult again = util(dir, {"campaign", "run", "c", "-j", "2"});
    ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find(std::to_string(done_before.size()) + " done before, 0 running elsewhere"),
              std::string::npos)
        << again.out;
    for (const auto& [k, before] : done_before) {
      EXPECT_TRUE(identity(dir, run_dir(k) + "/campaign.outcome") == before) << "run " << k << " ran again";
    }
    for (int k = 0; k < kRuns; ++k) {
      EXPECT_TRUE(run_files_of(dir, k) == run_files_of(reference, k)) << "run " << k;
    }
    EXPECT_EQ(util(dir, {"campaign", "status", "c"}).exit_status, 0);
  }
}

}  // namespace
}  // namespace linex::testing
