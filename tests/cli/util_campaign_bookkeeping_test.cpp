// What a campaign records never says more than its files do: a run whose outcome is garbage or
// whose line files no longer match it is damaged, counted, and run again while the rest go on; a
// run held by another worker is not done, and `run` does not exit 0 over it; a run fed by another
// list is not run, and a list that changes under a worker stops it; the command is the
// campaign's; and `init --force` plans under the runs' claims, refuses before it changes
// anything, and never reaches outside the campaign.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

std::string run_dir(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "c/runs/%06d", k);
  return name;
}

// Five 1-nm windows from 400 nm over list.bin, a line every 25 IWL, run by linex or `command`.
void make_campaign(const RunDir& dir, const std::vector<std::string>& more = {}) {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(406.0); iwl += 25) lines.push_back(line_at(iwl));
  dir.write("list.bin", packed_list(lines));
  std::vector<std::string> args{"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "405",
                                "--step", "1", "--resolution", "500000"};
  args.insert(args.end(), more.begin(), more.end());
  const RunResult r = util(dir, args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// Every entry below `top`: a link as "-> TARGET", a directory as "/", a file as its bytes and
// inode, so that a replaced file differs too.
std::map<std::string, std::string> tree(const std::string& top) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
    const std::string name = e.path().string().substr(top.size());
    if (e.is_symlink()) {
      entries[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      entries[name] = "/";
    } else {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      std::FILE* f = std::fopen(e.path().c_str(), "rb");
      std::string bytes;
      for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
      if (f) std::fclose(f);
      entries[name] = std::to_string(st.st_ino) + ":" + bytes;
    }
  }
  return entries;
}

std::string state_of(const std::string& csv, int k) {
  char run[16];
  std::snprintf(run, sizeof run, "\n%06d,", k);
  const std::size_t at = csv.find(run);
  if (at == std::string::npos) return "";
  std::size_t field = at + 1;
  for (int i = 0; i < 3; ++i) field = csv.find(',', field) + 1;
  return csv.substr(field, csv.find(',', field) - field);
}

// Damage done to run 1 of a campaign whose runs are all done: the state plain status gives and
// the one --verify gives, and what `run` then says before running it again. The outcome that
// says done over an emptied fort.12 is what an `init --force` racing a worker once left.
TEST(UtilCampaignBookkeepingTest, DamagedRunsAreCountedAndRunAgain) {
  const auto outcome_text = [](const std::string& text) {
    return [text](const RunDir& dir) { dir.write_text(run_dir(1) + "/campaign.outcome", text); };
  };
  // The first `size` bytes after `from` in run 1's outcome replaced by `to`.
  const auto edit = [](const std::string& from, std::size_t size, const std::string& to) {
    return [=](const RunDir& dir) {
      const std::string name = run_dir(1) + "/campaign.outcome";
      std::string text = text_of(dir.read(name));
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << text;
      text.replace(at + from.size(), size, to);
      dir.write_text(name, text);
    };
  };
  const struct {
    std::string name;
    std::function<void(const RunDir&)> damage;
    std::string plain, verified;  // the state status gives, without and with --verify
    std::string why;              // what is wrong, as status --verify says it
  } cases[] = {
      {"garbage outcome", outcome_text("linex-util campaign outcome 1\nend exit x\n"), "damaged", "damaged",
       "campaign.outcome:2: not an outcome line"},
      {"no outcome at all", outcome_text("\x01\x02 not text\n"), "damaged", "damaged",
       "campaign.outcome:1: not an outcome line"},
      {"outcome too large", outcome_text("linex-util campaign outcome 1\n" + std::string(70000, 'x')), "damaged",
       "damaged", "campaign.outcome holds more than 65536 bytes"},
      {"fort.12 emptied", [](const RunDir& dir) { dir.write(run_dir(1) + "/fort.12", {}); }, "damaged", "damaged",
       "fort.12 holds 0 bytes, its outcome says "},
      {"a byte of fort.14 changed",
       [](const RunDir& dir) {
         Bytes b = dir.read(run_dir(1) + "/fort.14");
         b[100] ^= 1;
         dir.write(run_dir(1) + "/fort.14", b);
       },
       "done", "damaged", "fort.14 has CRC-32 "},
      // cp -a runs/000000/. runs/000001/: run 0's lines would pass for run 1's.
      {"run 0 copied over it",
       [](const RunDir& dir) {
         for (const char* f : {"fort.12", "fort.14", "fort.93", "campaign.outcome"}) {
           dir.write(run_dir(1) + "/" + f, dir.read(run_dir(0) + "/" + f));
         }
       },
       "damaged", "damaged", "campaign.outcome names run 000000, not 000001"},
      {"its outcome of another window", edit("\nwindow 401 ", 3, "401.5"), "damaged", "damaged",
       "campaign.outcome is of the window 401..401.5 nm, not 401..402 nm"},
      {"its outcome of another list", edit("\nlist_sha256 ", 64, std::string(64, '0')), "damaged", "damaged",
       "campaign.outcome was made from a line list of other content (SHA-256 " + std::string(64, '0') +
           "), not the campaign's (SHA-256 "},
      {"fort.93 emptied", [](const RunDir& dir) { dir.write(run_dir(1) + "/fort.93", {}); }, "damaged", "damaged",
       "fort.93 holds 0 bytes, its outcome says 2864"},
      {"fort.93 removed", [](const RunDir& dir) { ::unlink(dir.file(run_dir(1) + "/fort.93").c_str()); }, "damaged",
       "damaged", "fort.93: No such file or directory"},
      {"a byte of fort.93 changed",
       [](const RunDir& dir) {
         Bytes b = dir.read(run_dir(1) + "/fort.93");
         b[100] ^= 1;
         dir.write(run_dir(1) + "/fort.93", b);
       },
       "done", "damaged", "fort.93 has CRC-32 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    ASSERT_EQ(util(dir, {"campaign", "run", "c"}).exit_status, 0);
    const Bytes compact = dir.read(run_dir(1) + "/fort.12");
    c.damage(dir);

    RunResult r = util(dir, {"campaign", "status", "c", "--csv"});
    EXPECT_EQ(state_of(r.out, 1), c.plain) << r.out;
    EXPECT_EQ(state_of(r.out, 3), "done") << r.out;
    r = util(dir, {"campaign", "status", "c", "--verify", "--csv"});
    EXPECT_EQ(state_of(r.out, 1), c.verified) << r.out;
    EXPECT_NE(r.out.find(",damaged,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_status, 1);
    r = util(dir, {"campaign", "status", "c", "--verify"});
    EXPECT_EQ(r.out.rfind("campaign " + dir.file("c") + ": 5 runs: 4 done, 0 failed, 0 running, 0 pending, 1 damaged\n"
                          "damaged  000001  401..402 nm  " + c.why,
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("; 'linex-util campaign run --verify' puts it back to its start and runs it again\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "linex-util campaign: 1 of 5 runs not done\n");

    // `run` compares sizes only: a changed byte of a run whose sizes hold passes as done.
    r = util(dir, {"campaign", "run", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    if (c.plain == "damaged") {
      EXPECT_NE(r.out.find("run 000001: damaged: " + c.why), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(": 5 runs: 1 done, 0 failed, 4 done before, 0 running elsewhere"), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(", 1 damaged run again;"), std::string::npos) << r.out;
      EXPECT_TRUE(dir.read(run_dir(1) + "/fort.12") == compact);
      EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);
    } else {
      EXPECT_NE(r.out.find(": 5 runs: 0 done, 0 failed, 5 done before"), std::string::npos) << r.out;
    }
    // What --verify finds, `run --verify` finds before it passes a run over.
    r = util(dir, {"campaign", "run", "c", "--verify"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(c.plain == "damaged" ? ": 5 runs: 0 done, 0 failed, 5 done before"
                                              : ": 5 runs: 1 done, 0 failed, 4 done before"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);
  }
}

// A garbage outcome in run 3 before the campaign ever ran: every run runs, the summary is
// printed, status and submit count it.
TEST(UtilCampaignBookkeepingTest, OneDamagedRunDoesNotStopTheOthers) {
  RunDir dir;
  make_campaign(dir);
  dir.write_text(run_dir(3) + "/campaign.outcome", "garbage\n");
  RunResult r = util(dir, {"campaign", "status", "c"});
  EXPECT_EQ(r.out, "campaign " + dir.file("c") + ": 5 runs: 0 done, 0 failed, 0 running, 4 pending, 1 damaged\n" +
                       "damaged  000003  403..404 nm  campaign.outcome:1: not an outcome line; 'linex-util campaign "
                       "run' puts it back to its start and runs it again\n");
  r = util(dir, {"campaign", "submit", "c", "--slurm", "--dry-run"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("5 runs of " + dir.file("c") + " not done: 5 tasks"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1 run among them is damaged and will run again; "), std::string::npos) << r.out;

  r = util(dir, {"campaign", "run", "c", "-j", "2"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(": 5 runs: 5 done, 0 failed, 0 done before, 0 running elsewhere, 1 damaged run again;"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);

  // A directory in place of an outcome can be neither read nor replaced: that run fails, the
  // others are done.
  RunDir other;
  make_campaign(other);
  ASSERT_EQ(::mkdir(other.file(run_dir(3) + "/campaign.outcome").c_str(), 0755), 0);
  other.write_text(run_dir(3) + "/campaign.outcome/x", "");
  r = util(other, {"campaign", "run", "c"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(": 5 runs: 4 done, 1 failed, 0 done before, 0 running elsewhere;"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nfailed   000003  403..404 nm  not run: cannot remove the damaged outcome "), std::string::npos)
      << r.out;
}

// A run whose claim another worker holds, or whose files a linex started by hand holds, is left
// alone and reported as running elsewhere; it is not done, so the command exits 3. With --wait
// it waits until the other holder lets go, then runs it; a stop signal ends the wait.
TEST(UtilCampaignTest, ARunHeldElsewhereIsPassedOverOrWaitedFor) {
  const std::string held_summary = ": 5 runs: 4 done, 0 failed, 0 done before, 1 running elsewhere";
  const struct {
    std::string held;  // the file of run 2 the test holds the run lock on
    bool wait;
    int release_ms;    // when the test lets go of it; -1: not while the command runs
    int stop_ms;       // when the command gets SIGTERM once the other four runs are done; 0: never
    int exit_status, signal;  // exit status -1: ended by `signal`
    std::string summary;
  } cases[] = {
      {"campaign.lock", false, -1, 0, 3, 0, held_summary},
      {"fort.12", false, -1, 0, 3, 0, held_summary},
      {"campaign.lock", true, 1000, 0, 0, 0, ": 5 runs: 5 done, 0 failed, 0 done before, 0 running elsewhere"},
      {"fort.12", true, 1000, 0, 0, 0, ": 5 runs: 5 done, 0 failed, 0 done before, 0 running elsewhere"},
      {"campaign.lock", true, -1, 600, -1, SIGTERM, held_summary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held + (c.wait ? " --wait" : "") + (c.stop_ms ? " stopped" : ""));
    RunDir dir;
    make_campaign(dir);
    int fd = ::open(dir.file(run_dir(2) + "/" + c.held).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lock_exclusive(fd), 0);
    std::thread release;
    if (c.release_ms >= 0) {
      release = std::thread([&fd, ms = c.release_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::close(std::exchange(fd, -1));
      });
    }
    RunOptions o;
    o.program = LINEX_UTIL_BINARY;
    o.args = {"campaign", "run", "c", "-j", "2"};
    if (c.wait) o.args.push_back("--wait");
    o.send = {c.stop_ms ? SIGTERM : 0, c.stop_ms};
    // The stop comes while the worker waits for run 2.
    if (c.stop_ms) o.send_once_all_exist = {run_dir(0) + "/campaign.outcome", run_dir(1) + "/campaign.outcome",
                                            run_dir(3) + "/campaign.outcome", run_dir(4) + "/campaign.outcome"};
    o.deadline_seconds = 30;
    RunResult r = dir.run(o);
    if (release.joinable()) release.join();
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    if (c.exit_status == 3) {
      EXPECT_EQ(r.err, "linex-util campaign: 1 run held by other workers is not done yet; run the campaign again "
                       "once they end, or give --wait to wait for them\n");
    }
    if (fd < 0) {
      EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);
      EXPECT_FALSE(dir.read(run_dir(2) + "/fort.12").empty());
      continue;
    }
    EXPECT_FALSE(dir.exists(run_dir(2) + "/campaign.outcome"));
    if (c.held == "campaign.lock") {
      r = util(dir, {"campaign", "status", "c"});
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "campaign " + dir.file("c") + ": 5 runs: 4 done, 0 failed, 1 running, 0 pending\n");
    }
    ::close(fd);
    r = util(dir, {"campaign", "run", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(": 5 runs: 1 done, 0 failed, 4 done before"), std::string::npos) << r.out;
  }
}

// Before a run starts, its fort.11 must be the link to the campaign's list, unchanged: a run
// linked elsewhere is not run, and a list that changes while the command runs stops it.
TEST(UtilCampaignBookkeepingTest, ARunReadsTheCampaignsListOrDoesNotRun) {
  RunDir dir;
  make_campaign(dir);
  dir.write("other.bin", dir.read("list.bin"));
  ::unlink(dir.file(run_dir(1) + "/fort.11").c_str());
  ASSERT_EQ(::symlink(dir.file("other.bin").c_str(), dir.file(run_dir(1) + "/fort.11").c_str()), 0);
  RunResult r = util(dir, {"campaign", "run", "c"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(": 5 runs: 4 done, 1 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nfailed   000001  401..402 nm  not run: fort.11 links to " + dir.file("other.bin") +
                       ", not to the campaign's list " + dir.file("list.bin") + "; "),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(dir.read(run_dir(1) + "/fort.12").empty());

  // Run 1 of another campaign appends to the list while it runs: it may have read either list,
  // so it keeps no outcome, and the runs after it do not start, with or without --list-changed-ok
  // (which lets a list changed before the command through).
  for (const bool changed_ok : {false, true}) {
    SCOPED_TRACE(changed_ok);
    RunDir d;
    const std::string command = std::string("if [ $LINEX_CAMPAIGN_RUN = 000001 ]; then cat ../../../list.bin > ") +
                                "../../../more; cat ../../../more >> ../../../list.bin; fi; exec " + LINEX_BINARY;
    make_campaign(d, {"--command", command});
    if (changed_ok) d.append("list.bin", packed_list({line_at(iwl_of(410.0))}));
    std::vector<std::string> args{"campaign", "run", "c"};
    if (changed_ok) args.push_back("--list-changed-ok");
    r = util(d, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(": 5 runs: 1 done, 0 failed, 0 done before, 0 running elsewhere, 3 not started, 1 ended "
                         "as the list changed and keep no outcome;"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nstopped: the line list " + d.file("list.bin") + " changed while the campaign ran (its size is "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.rfind("linex-util campaign: the line list " + d.file("list.bin") + " changed while", 0), 0u) << r.err;
    for (int k = 1; k < 5; ++k) EXPECT_FALSE(d.exists(run_dir(k) + "/campaign.outcome")) << k;
  }
}

// The command is the campaign's: kept by init, used by run and submit, another one refused unless
// --command-changed, which each outcome then records.
TEST(UtilCampaignBookkeepingTest, TheCommandIsTheCampaigns) {
  RunDir dir;
  make_campaign(dir, {"--command", "echo first > who; exec " + std::string(LINEX_BINARY)});
  EXPECT_NE(text_of(dir.read("c/campaign.manifest")).find("\ncommand echo first > who; exec "), std::string::npos);
  RunResult r = util(dir, {"campaign", "run", "c", "--task", "0", "--tasks", "5"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(text_of(dir.read(run_dir(0) + "/who")), "first\n");

  const struct {
    std::vector<std::string> args;
    int exit_status;
    std::string err;  // its start
  } refusals[] = {
      {{"run", "c", "--command", "exec true"}, 1,
       "the campaign " + dir.file("c") + " runs 'echo first > who; exec " + LINEX_BINARY +
           "', not 'exec true': its runs would mix two commands. Give --command-changed"},
      {{"submit", "c", "--slurm", "--dry-run", "--command", "exec true"}, 1, "the campaign "},
      {{"run", "c", "--command-changed"}, 2, "--command-changed goes with --command"},
      {{"run", "c", "--command", " "}, 2, "option --command: empty"},
      {{"run", "c", "--command", "a\nb"}, 2, "option --command: holds a line break"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args{"campaign"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = util(dir, args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err.rfind("linex-util campaign: " + c.err, 0), 0u) << r.err;
  }
  EXPECT_FALSE(dir.exists(run_dir(1) + "/campaign.outcome"));

  const std::string second = "echo second > who; exec " + std::string(LINEX_BINARY);
  r = util(dir, {"campaign", "run", "c", "--task", "1", "--tasks", "5", "--command", second, "--command-changed"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(text_of(dir.read(run_dir(1) + "/who")), "second\n");
  EXPECT_NE(text_of(dir.read(run_dir(1) + "/campaign.outcome")).find("\ncommand " + second + "\n"), std::string::npos);
  EXPECT_EQ(text_of(dir.read(run_dir(0) + "/campaign.outcome")).find("\ncommand "), std::string::npos);
  r = util(dir, {"campaign", "submit", "c", "--slurm", "--dry-run", "--command", second, "--command-changed"});
  EXPECT_NE(r.out.find(" --command-changed\n---\n"), std::string::npos) << r.out;

  // Runs kept by init --force ran the old command: a new one would mix them.
  r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "405", "--step", "1",
                 "--resolution", "500000", "--force"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("linex-util campaign: the runs kept ran 'echo first > who; exec ", 0), 0u) << r.err;

  // A manifest from before campaigns kept their command: linex.
  std::string manifest = text_of(dir.read("c/campaign.manifest"));
  const std::size_t at = manifest.find("command ");
  manifest.erase(at, manifest.find('\n', at) + 1 - at);
  dir.write_text("c/campaign.manifest", manifest);
  r = util(dir, {"campaign", "run", "c", "--task", "2", "--tasks", "5"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(dir.exists(run_dir(2) + "/who"));
  EXPECT_FALSE(dir.read(run_dir(2) + "/fort.12").empty());
}

// `init --force` refuses, changing nothing anywhere, when a worker holds a run or when it would
// have to follow a link or remove what the campaign did not make. The new layout has 4 runs, so
// run 4 is to be removed.
TEST(UtilCampaignBookkeepingTest, InitForceRefusesBeforeItChangesAnything) {
  const std::vector<std::string> relayout{"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend",
                                          "404", "--step", "1", "--resolution", "500000", "--force"};
  const auto move_out = [](const RunDir& dir, const std::string& from, const std::string& to) {
    ASSERT_EQ(::rename(dir.file(from).c_str(), dir.file(to).c_str()), 0);
    ASSERT_EQ(::symlink(dir.file(to).c_str(), dir.file(from).c_str()), 0);
  };
  const struct {
    std::string name;
    std::function<void(const RunDir&)> prepare;
    std::string err;  // empty: init succeeds
  } cases[] = {
      {"a worker holds run 2", [](const RunDir&) {}, "run 000002 is running (a worker holds its claim); nothing changed"},
      {"run 4 a link out of the campaign", [&](const RunDir& dir) { move_out(dir, run_dir(4), "outside"); },
       "run 000004: DIR/c/runs/000004 is a symbolic link (to DIR/outside); 'campaign init --force' lays out and "
       "removes runs only inside the campaign; nothing changed"},
      {"run 1 a link out of the campaign", [&](const RunDir& dir) { move_out(dir, run_dir(1), "outside"); },
       "run 000001: DIR/c/runs/000001 is a symbolic link (to DIR/outside)"},
      {"runs a link", [&](const RunDir& dir) { move_out(dir, "c/runs", "outside"); },
       "the campaign's runs directory DIR/c/runs is a symbolic link (to DIR/outside)"},
      {"a user's notes in run 4",
       [](const RunDir& dir) { dir.write_text(run_dir(4) + "/notes.txt", "mine"); },
       "run 000004 has no window in the new layout, but DIR/c/runs/000004 holds files the campaign did not make "
       "(notes.txt); move them away first; nothing changed"},
      {"a leftover outcome.tmp in run 4",
       [](const RunDir& dir) { dir.write_text(run_dir(4) + "/campaign.outcome.tmp", "half"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    c.prepare(dir);
    const int fd = ::open(dir.file(run_dir(2) + "/campaign.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.name == "a worker holds run 2") {
      ASSERT_EQ(lock_exclusive(fd), 0);
    }
    const auto before = tree(dir.path());
    const RunResult r = util(dir, relayout);
    ::close(fd);
    if (c.err.empty()) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_FALSE(dir.exists(run_dir(4)));
      continue;
    }
    std::string err = c.err;
    for (std::size_t at; (at = err.find("DIR")) != std::string::npos;) err.replace(at, 3, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("linex-util campaign: " + err, 0), 0u) << r.err;
    EXPECT_TRUE(tree(dir.path()) == before);
  }
}

// `init --force` again and again while a worker runs: it takes each run's claim before it lays
// the run out, so it is refused while a run is in progress, and the worker starts no run after a
// new layout. No outcome ever says done over files that are not its own.
TEST(UtilCampaignBookkeepingTest, InitForceDuringARunNeverLeavesDoneOverOtherFiles) {
  {
    // A new manifest put into place while the worker runs, as init --force puts it between two
    // runs, or the mark an init --force puts in place before its first change: no run starts
    // after it.
    const struct {
      std::string step;  // what run 1's command does to the campaign
      std::string err;
    } cases[] = {
        {"cp ../../campaign.manifest ../../m; mv ../../m ../../campaign.manifest",
         "was laid out again ('campaign init --force') while this command ran; run it again to run what is not done"},
        {"touch ../../campaign.relayout",
         "a 'campaign init --force' began to lay the campaign DIR out again while this command ran; once it completes, "
         "run the campaign again to run what is not done"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.step);
      RunDir d;
      make_campaign(d, {"--command", "if [ $LINEX_CAMPAIGN_RUN = 000001 ]; then " + c.step + "; fi"});
      const RunResult r = util(d, {"campaign", "run", "c"});
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_NE(r.out.find(": 5 runs: 2 done, 0 failed, 0 done before, 0 running elsewhere, 3 not started;"),
                std::string::npos)
          << r.out;
      std::string err = c.err;
      if (const std::size_t at = err.find("DIR"); at != std::string::npos) err.replace(at, 3, d.file("c"));
      EXPECT_NE(r.err.find(err), std::string::npos) << r.err;
    }
  }
  RunDir dir;
  make_campaign(dir, {"--command", "sleep 0.2; exec " + std::string(LINEX_BINARY)});
  const std::vector<std::string> relayout{"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend",
                                          "405", "--step", "1", "--resolution", "500000", "--command",
                                          "sleep 0.2; exec " + std::string(LINEX_BINARY), "--force"};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t worker = ::fork();
    if (worker == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const char* argv[] = {LINEX_UTIL_BINARY, "campaign", "run", "c", nullptr};
      ::execv(LINEX_UTIL_BINARY, const_cast<char* const*>(argv));
      ::_exit(254);
    }
    int status = 0;
    for (int i = 0; i < 40 && ::waitpid(worker, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * i % 50));
      const RunResult r = util(dir, relayout);
      EXPECT_TRUE(r.exit_status == 0 || r.err.find("is running (a worker holds its claim); nothing changed") !=
                                            std::string::npos)
          << r.err;
    }
    if (::waitpid(worker, &status, WNOHANG) == 0) ::waitpid(worker, &status, 0);
    const RunResult verify = util(dir, {"campaign", "status", "c", "--verify", "--csv"});
    EXPECT_EQ(verify.out.find(",damaged,"), std::string::npos) << verify.out;
  }
  ASSERT_EQ(util(dir, {"campaign", "run", "c"}).exit_status, 0);
  EXPECT_EQ(util(dir, {"campaign", "status", "c", "--verify"}).exit_status, 0);
}

}  // namespace
}  // namespace linex::testing
