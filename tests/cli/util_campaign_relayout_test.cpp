// "Done" means these files, made from this list: init --force keeps a run's output only when it
// was made from a list of the content the new manifest names; an init --force stopped anywhere
// leaves a campaign that no command but init uses, and init --force given again completes it; a
// list cut short is refused before any run reads zeros for its missing bytes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "linex-util/commands/campaign_commands.h"
#include "linex-util/common/errors.h"
#include "support/run_dir.h"
#include "system/posix_io.h"

namespace linex::testing {
namespace {

std::string run_dir(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "c/runs/%06d", k);
  return name;
}

// A list with a line every `every` IWL from 399 to 406 nm.
Bytes list_of(int every) {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(406.0); iwl += every) lines.push_back(line_at(iwl));
  return packed_list(lines);
}

std::vector<std::string> init_args(const RunDir& dir, const std::string& step, bool force) {
  std::vector<std::string> args{"campaign", "init", dir.file("c"), "--list", dir.file("list.bin"), "--wlbeg", "400",
                                "--wlend", "405", "--step", step, "--resolution", "500000", "--command",
                                std::string("exec ") + LINEX_BINARY};
  if (force) args.push_back("--force");
  return args;
}

// Drops every line of `name` that starts with one of `keys`: the file as an earlier version wrote it.
void drop_lines(const RunDir& dir, const std::string& name, const std::vector<std::string>& keys) {
  const std::string text = text_of(dir.read(name));
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    const std::string line = text.substr(at, end - at);
    bool dropped = false;
    for (const std::string& k : keys) dropped = dropped || line.rfind(k + " ", 0) == 0;
    if (!dropped) kept += line;
    at = end;
  }
  dir.write_text(name, kept);
}

// Five runs done over a list with a line every 25 IWL; then the list is changed as a case says
// and the campaign laid out again with the same arguments. Runs whose output was made from a list
// of other content are laid out anew and run again; the others are kept.
TEST(UtilCampaignRelayoutTest, InitForceKeepsOnlyOutputOfTheSameListContent) {
  const auto repack = [](const RunDir& dir) { dir.write("list.bin", list_of(50)); };
  const auto touch = [](const RunDir& dir) { dir.write("list.bin", dir.read("list.bin")); };
  const auto earlier_version = [](const RunDir& dir) {
    drop_lines(dir, "c/campaign.manifest", {"list_sha256"});
    for (int k = 0; k < 5; ++k) drop_lines(dir, run_dir(k) + "/campaign.outcome", {"list_sha256", "fort.93"});
  };
  const struct {
    std::string name;
    std::function<void(const RunDir&)> change;
    bool kept;
  } cases[] = {
      {"re-packed in place under its name", repack, false},
      {"touched: its time changed, not its content", touch, true},
      {"an earlier version's campaign, its list unchanged", earlier_version, true},
      {"an earlier version's campaign, its list re-packed",
       [&](const RunDir& dir) {
         earlier_version(dir);
         repack(dir);
       },
       false},
      {"runs done under --list-changed-ok",
       [&](const RunDir& dir) {
         // The list changed after init, and the runs went on with it: they vouch for no content.
         dir.write("list.bin", list_of(40));
         for (int k = 0; k < 5; ++k) dir.write_text(run_dir(k) + "/campaign.outcome", "");
         ASSERT_EQ(util(dir, {"campaign", "run", "c", "--list-changed-ok"}).exit_status, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write("list.bin", list_of(25));
    ASSERT_EQ(util(dir, init_args(dir, "1", false)).exit_status, 0);
    ASSERT_EQ(util(dir, {"campaign", "run", "c"}).exit_status, 0);
    c.change(dir);
    RunResult r = util(dir, init_args(dir, "1", true));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    if (c.kept) {
      EXPECT_NE(r.out.find(", 5 runs with output kept as they were\n"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("run 000000: its output was made from a line list of other content than " +
                           dir.file("list.bin") + " now holds: laid out anew\n"),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(", 5 runs with output of another list laid out anew\n"), std::string::npos) << r.out;
      EXPECT_TRUE(dir.read(run_dir(1) + "/fort.12").empty());
      EXPECT_FALSE(dir.exists(run_dir(1) + "/campaign.outcome"));
    }
    r = util(dir, {"campaign", "run", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(c.kept ? ": 5 runs: 0 done, 0 failed, 5 done before" : ": 5 runs: 5 done, 0 failed, 0 done before"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);
    // Every run now holds the lines of the list as it is: a fresh campaign's.
    RunDir fresh;
    fresh.write("list.bin", dir.read("list.bin"));
    ASSERT_EQ(util(fresh, init_args(fresh, "1", false)).exit_status, 0);
    ASSERT_EQ(util(fresh, {"campaign", "run", "c"}).exit_status, 0);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(dir.read(run_dir(k) + "/fort.14") == fresh.read(run_dir(k) + "/fort.14")) << k;
  }
}

// `status --verify` compares the list's content with the manifest's SHA-256, whatever its size and
// time say; plain status does not read the list.
TEST(UtilCampaignRelayoutTest, StatusVerifyComparesTheListsContent) {
  RunDir dir;
  dir.write("list.bin", list_of(25));
  ASSERT_EQ(util(dir, init_args(dir, "1", false)).exit_status, 0);
  ASSERT_EQ(util(dir, {"campaign", "run", "c"}).exit_status, 0);
  const std::string manifest = text_of(dir.read("c/campaign.manifest"));
  const std::size_t at = manifest.find("\nlist_sha256 ");
  ASSERT_NE(at, std::string::npos) << manifest;
  const std::string recorded = manifest.substr(at + 13, 64);
  // Same size, one byte changed, the manifest's time put back: only the digest tells.
  Bytes list = dir.read("list.bin");
  list[5] ^= 1;
  dir.write("list.bin", list);
  std::string edited = manifest;
  const std::size_t mtime = edited.find("\nlist_mtime_ns ") + 15;
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("list.bin").c_str(), &st), 0);
  edited.replace(mtime, edited.find('\n', mtime) - mtime,
                 std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec));
  dir.write_text("c/campaign.manifest", edited);
  EXPECT_EQ(util(dir, {"campaign", "status", "c"}).exit_status, 0);
  const RunResult r = util(dir, {"campaign", "status", "c", "--verify"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("linex-util campaign: the line list " + dir.file("list.bin") + " is not the one 'campaign init' "
                        "laid out " + dir.file("c") + " with: its SHA-256 is ",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find(", the manifest says " + recorded + "; "), std::string::npos) << r.err;
}

// A list cut short by a whole number of records and more: refused by init, and by run when it was
// cut after init (also with --list-changed-ok), before any run reads zeros for what is missing.
TEST(UtilCampaignRelayoutTest, AListCutShortIsRefused) {
  for (const std::size_t cut : {15u, 10u}) {
    SCOPED_TRACE(cut);
    RunDir dir;
    Bytes list = list_of(25);
    dir.write("whole.bin", list);
    list.resize(list.size() - cut);
    dir.write("list.bin", list);
    RunResult r = util(dir, init_args(dir, "1", false));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "linex-util campaign: the line list " + dir.file("list.bin") + " holds " +
                         std::to_string(list.size()) + " bytes, not a whole number of 16-byte records (" +
                         (cut == 15 ? "1 byte" : std::to_string(16 - cut) + " bytes") + " over): it is cut short or no packed list, and its runs "
                         "would read the missing bytes as zeros; 'linex-util check' on a run directory that uses it "
                         "says what it holds\n");
    EXPECT_FALSE(dir.exists("c"));

    dir.write("list.bin", dir.read("whole.bin"));
    ASSERT_EQ(util(dir, init_args(dir, "1", false)).exit_status, 0);
    dir.write("list.bin", list);
    r = util(dir, {"campaign", "run", "c", "--list-changed-ok"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("not a whole number of 16-byte records"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists(run_dir(0) + "/campaign.outcome"));
  }
}

// Where the injected stop falls: the `occurrence`-th call (from 1) of rename or unlink whose
// target's name ends with `suffix`. Set in the child before the command runs.
struct StopPoint {
  const char* what;
  bool unlink;
  const char* suffix;
  int occurrence;
  bool changed;  // whether the stop falls after the relayout began to change the campaign
};
StopPoint g_stop;
int g_seen = 0;
posix::SystemCalls g_real;

void stop_here_when(const char* path, bool unlink) {
  const std::size_t n = std::strlen(path), s = std::strlen(g_stop.suffix);
  if (unlink == g_stop.unlink && n >= s && std::strcmp(path + n - s, g_stop.suffix) == 0 &&
      ++g_seen == g_stop.occurrence) {
    ::kill(::getpid(), SIGKILL);  // as a node failure or an uncaught SIGKILL stops it: nothing runs after
  }
}

// init --force in a child process of its own, killed at `stop`: its state is what a stop there
// leaves.
void init_force_stopped_at(const RunDir& dir, const StopPoint& stop) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_stop = stop;
    g_real = posix::operating_system_calls();
    posix::SystemCalls calls = g_real;
    calls.rename = [](const char* from, const char* to) {
      stop_here_when(to, false);
      return g_real.rename(from, to);
    };
    calls.unlink = [](const char* path) {
      stop_here_when(path, true);
      return g_real.unlink(path);
    };
    const posix::ReplacedSystemCalls replaced(calls);
    std::vector<std::string> args = init_args(dir, "2", true);
    args.erase(args.begin(), args.begin() + 2);
    try {
      util::kCampaignInitCommand.run(args);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the stop point was never reached: " << status;
}

// Ten 0.5-nm runs laid out anew as five 1-nm runs, the init --force killed at each stop point:
// every command but init refuses the campaign while the relayout is incomplete, and init --force
// given again completes it, so that the runs are the new layout's, run once each.
TEST(UtilCampaignRelayoutTest, AStoppedInitForceIsCompletedByGivingItAgain) {
  const StopPoint stops[] = {
      {"before its mark is in place", false, "/campaign.relayout", 1, false},
      {"while it removes the runs it drops", true, "/runs/000007/fort.12", 1, true},
      {"while it lays out the runs anew", false, "/fort.93", 3, true},
      {"before the new manifest is in place", false, "/campaign.manifest", 1, true},
      {"after the new manifest, before its mark goes", true, "/campaign.relayout", 1, true},
  };
  for (const StopPoint& stop : stops) {
    SCOPED_TRACE(stop.what);
    RunDir dir;
    dir.write("list.bin", list_of(25));
    std::vector<std::string> old = init_args(dir, "0.5", false);
    ASSERT_EQ(util(dir, old).exit_status, 0);
    init_force_stopped_at(dir, stop);

    const std::string refusal = "linex-util campaign: a 'linex-util campaign init --force' of " + dir.file("c") +
                                " was stopped before it completed: its run directories and its manifest may "
                                "describe different layouts; give that 'campaign init --force' again to complete it\n";
    if (stop.changed) {
      for (const char* command : {"run", "status"}) {
        const RunResult r = util(dir, {"campaign", command, "c"});
        EXPECT_EQ(r.exit_status, 1) << command;
        EXPECT_EQ(r.err, refusal) << command;
      }
      const RunResult r = util(dir, {"campaign", "submit", "c", "--slurm", "--dry-run"});
      EXPECT_EQ(r.err, refusal);
      EXPECT_FALSE(dir.exists(run_dir(0) + "/campaign.outcome"));
    } else {
      EXPECT_FALSE(dir.exists("c/campaign.relayout"));
      EXPECT_NE(util(dir, {"campaign", "status", "c"}).out.find(": 10 runs: "), std::string::npos);
    }
    RunResult r = util(dir, init_args(dir, "2", true));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(dir.exists("c/campaign.relayout"));
    EXPECT_EQ(directory_entries(dir.file("c/runs")),
              (std::vector<std::string>{"000000", "000001", "000002"}));
    r = util(dir, {"campaign", "run", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(": 3 runs: 3 done, 0 failed, 0 done before"), std::string::npos) << r.out;
    r = util(dir, {"campaign", "status", "c", "--verify", "--csv"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("\n000002,404,405,done,"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace linex::testing
