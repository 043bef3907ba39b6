// linex-util campaign, through the real programs: the layout init makes, runs on this machine that
// leave what separate runs of linex leave, failures, claims, shares, resuming damaged runs, a
// changed list, and submission through a stand-in sbatch whose array script then runs the tasks.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "system/run_lock.h"

namespace linex::testing {
namespace {

// A list from 399 to 420 nm, a line every 25 IWL (about 200 lines per nm), all selected.
std::vector<PackedLine> campaign_lines() {
  std::vector<PackedLine> lines;
  // The end wavelength is excluded. The loop gives 4104 lines, which packed as 16-byte records
  // make the 65664 bytes that AChangedListIsRefused expects, so a change of range or step here
  // changes the sizes in that test's message.
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(420.0); iwl += 25) lines.push_back(line_at(iwl));
  return lines;
}

// The number is padded to six digits, as init names the run directories: run_dir("c", 3) gives
// "c/runs/000003". The same six digits are what LINEX_CAMPAIGN_RUN holds and what status prints.
std::string run_dir(const std::string& campaign, int k) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", k);
  return campaign + "/runs/" + name;
}

// The inner crc32 call with Z_NULL yields zlib's starting value, from which the outer call goes on
// over the bytes. Eight digits with leading zeros match the outcome's form, so an empty file gives
// "00000000".
std::string crc_text(const Bytes& b) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", ::crc32(::crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
  return text;
}

// An outcome without its wall time, which differs from run to run.
std::string outcome_sans_time(const RunDir& dir, const std::string& run) {
  std::string text = text_of(dir.read(run + "/campaign.outcome"));
  const std::size_t at = text.find("wall_seconds ");
  // The + 1 takes the newline along, so that no blank line is left behind. Should the line have no
  // newline, npos + 1 wraps to 0 and the count becomes so large that erase stops at the end of the
  // text.
  if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

// The campaign "c" in `dir`: five 1-nm windows from 400 nm over list.bin, run by linex or by
// `command`.
void make_campaign(const RunDir& dir, const std::string& step = "1", const std::string& wlend = "405",
                   const std::string& command = "") {
  // ASSERT_EQ needs a function that returns void, and its failure ends only this helper: the
  // calling test goes on with what is there. The list is written first because init refuses a list
  // it cannot read.
  dir.write("list.bin", packed_list(campaign_lines()));
  std::vector<std::string> args{"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", wlend,
                                "--step", step, "--resolution", "500000"};
  // Without a command the option is left out altogether, and the campaign runs linex itself. An
  // empty string is thus no command to test with.
  if (!command.empty()) args.insert(args.end(), {"--command", command});
  const RunResult r = util(dir, args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// What each run directory must hold after its run: what `linex-util init` and one run of linex
// in a directory of its own leave.
struct Expected {
  // These are fort.12, fort.14 and fort.93 in that order, as separate_run fills them by position;
  // out is what linex printed, to be compared with campaign.out.
  Bytes compact, full, header;
  std::string out;
};

// The run is made in a temporary directory of its own, with the list written as fort.11 rather
// than linked. It checks with EXPECT because a function that returns a value cannot use ASSERT.
// std::to_string writes six decimals, enough for the whole-nanometre edges passed here.
Expected separate_run(double wlbeg, double wlend) {
  RunDir dir;
  dir.write("fort.11", packed_list(campaign_lines()));
  const RunResult init = util(dir, {"init", ".", "--wlbeg", std::to_string(wlbeg), "--wlend", std::to_string(wlend),
                                    "--resolution", "500000"});
  EXPECT_EQ(init.exit_status, 0) << init.err;
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return {dir.read("fort.12"), dir.read("fort.14"), dir.read("fort.93"), r.out};
}

// Run k is taken to cover 400+k to 401+k nm, so this fits only campaigns made with a start of 400
// and a step of 1. Each pass runs linex afresh for its reference.
void expect_runs_as_separate_runs(const RunDir& dir, int runs) {
  for (int k = 0; k < runs; ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    const std::string run = run_dir("c", k);
    const Expected e = separate_run(400.0 + k, 401.0 + k);
    EXPECT_TRUE(dir.read(run + "/fort.12") == e.compact);
    EXPECT_TRUE(dir.read(run + "/fort.14") == e.full);
    EXPECT_TRUE(dir.read(run + "/fort.93") == e.header);
    EXPECT_EQ(text_of(dir.read(run + "/campaign.out")), e.out);
    EXPECT_EQ(text_of(dir.read(run + "/campaign.err")), "");
    const std::string outcome = text_of(dir.read(run + "/campaign.outcome"));
    // The expected count comes from the reference's compact records, not from a constant, so it
    // follows campaign_lines if that list changes.
    const std::string lines = std::to_string(records_of(e.compact).size());
    EXPECT_NE(outcome.find("end exit 0\n"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("\nlines " + lines + "\n"), std::string::npos) << outcome;
    // Size and CRC are computed here from the reference's bytes. With the file comparison above,
    // this shows that the outcome describes the files that are really in the run directory.
    EXPECT_NE(outcome.find("fort.12 " + std::to_string(e.compact.size()) + " bytes crc32 " + crc_text(e.compact)),
              std::string::npos)
        << outcome;
    EXPECT_NE(outcome.find("fort.14 " + std::to_string(e.full.size()) + " bytes crc32 " + crc_text(e.full)),
              std::string::npos)
        << outcome;
  }
}

TEST(UtilCampaignTest, InitLaysOutRunsThatLinkTheOneList) {
  RunDir dir;
  make_campaign(dir);
  struct stat list {};
  ASSERT_EQ(::stat(dir.file("list.bin").c_str(), &list), 0);
  for (int k = 0; k < 5; ++k) {
    const std::string run = run_dir("c", k);
    // readlink does not terminate what it writes. The zeroed array and the length one short of its
    // size leave a NUL at the end.
    char target[4096] = {};
    ASSERT_GT(::readlink(dir.file(run + "/fort.11").c_str(), target, sizeof target - 1), 0);
    // The list was given to init as the relative name list.bin, yet the link must hold the full
    // path: a relative target would be looked up from the run directory.
    EXPECT_EQ(std::string(target), dir.file("list.bin"));
    struct stat linked {};
    ASSERT_EQ(::stat(dir.file(run + "/fort.11").c_str(), &linked), 0);
    // The same inode means that fort.11 leads to the list itself and not to a copy with equal
    // content.
    EXPECT_EQ(linked.st_ino, list.st_ino);
    HeaderSpec h;
    h.wlbeg = 400.0 + k;
    h.wlend = 401.0 + k;
    h.payload_size = 2856;
    EXPECT_TRUE(dir.read(run + "/fort.93") == framed(header_payload(h)));
    EXPECT_TRUE(dir.read(run + "/fort.12").empty());
    EXPECT_TRUE(dir.read(run + "/fort.14").empty());
  }
  // 400 to 405 nm in steps of 1 gives windows 0 to 4, the last ending at 405 exactly, so a
  // directory 000005 would mean one window too many.
  EXPECT_FALSE(dir.exists(run_dir("c", 5)));
  const std::string manifest = text_of(dir.read("c/campaign.manifest"));
  EXPECT_NE(manifest.find("\nruns 5\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\n000004 404 405 500000 air\n"), std::string::npos) << manifest;

  // The very same arguments are given again: even an unchanged layout needs --force once the
  // campaign exists.
  const RunResult again = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "405",
                                     "--step", "1", "--resolution", "500000"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err, "linex-util campaign: " + dir.file("c") +
                           " exists; give --force to lay it out again (runs that hold output are kept)\n");
}

// --force lays out again the runs without output and keeps those with output, as they are; it
// refuses, changing nothing, when one of those would get another window.
TEST(UtilCampaignTest, InitAgainKeepsTheRunsThatHoldOutput) {
  RunDir dir;
  make_campaign(dir);
  // Five shares of five runs hold one run each, so this does run 000000 and leaves the others as
  // laid out.
  ASSERT_EQ(util(dir, {"campaign", "run", "c", "--task", "0", "--tasks", "5"}).exit_status, 0);
  // Run 3 gets output but no outcome, the second way in which a run can count as holding output.
  dir.write_text(run_dir("c", 3) + "/fort.12", "left over");
  const auto kept = dir.snapshot();
  const Bytes outcome = dir.read(run_dir("c", 0) + "/campaign.outcome");

  // Starting at 399 moves each window by one: run 000000 would become 399..400 nm while it holds
  // output of 400..401. The snapshot compared below shows that the refusal comes before anything
  // is written.
  RunResult r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "399", "--wlend", "405", "--step",
                           "1", "--resolution", "500000", "--force"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("linex-util campaign: run 000000 holds output of another window or list than the new layout "
                        "gives it (399..400 nm, " + dir.file("list.bin") + ")",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(dir.snapshot() == kept);

  // Runs 0 (its outcome) and 3 (its fort.12) hold output and keep it; run 4 has no window now.
  r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "404", "--step", "1",
                 "--resolution", "500000", "--force"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(", 2 runs with output kept as they were"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.read(run_dir("c", 0) + "/campaign.outcome") == outcome);
  EXPECT_EQ(text_of(dir.read(run_dir("c", 3) + "/fort.12")), "left over");
  EXPECT_TRUE(dir.read(run_dir("c", 1) + "/fort.12").empty());
  // 400 to 404 nm leaves windows 0 to 3 as they were, which is why runs 0 and 3 may keep their
  // output. Run 4 held none and is removed.
  EXPECT_FALSE(dir.exists(run_dir("c", 4)));
}

// A CSV's windows in any order are laid out in wavelength order, run numbers following it, each
// with its own row's resolution: the summary's range runs from the bluest to the reddest edge.
TEST(UtilCampaignTest, CsvWindowsAreLaidOutInWavelengthOrder) {
  RunDir dir;
  dir.write("list.bin", packed_list(campaign_lines()));
  // The middle row is the bluest and the only one with a resolution of its own; the others take
  // the 5e5 of --resolution. Sorting must carry the 100000 along to run 000000, whose header is
  // dumped below.
  dir.write_text("orders.csv", "410,411\n400,401,100000\n405,406\n");
  const RunResult r =
      util(dir, {"campaign", "init", "c", "--list", "list.bin", "--windows", "orders.csv", "--resolution", "5e5"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("laid out 3 runs in " + dir.file("c") + ": 400..411 nm, ", 0), 0u) << r.out;
  const RunResult rows = util(dir, {"campaign", "status", "c", "--csv"});
  EXPECT_NE(rows.out.find("\n000000,400,401,pending,"), std::string::npos) << rows.out;
  EXPECT_NE(rows.out.find("\n000001,405,406,pending,"), std::string::npos) << rows.out;
  EXPECT_NE(rows.out.find("\n000002,410,411,pending,"), std::string::npos) << rows.out;
  const RunResult header = util(dir, {"dump", run_dir("c", 0) + "/fort.93", "--csv"});
  EXPECT_NE(header.out.find("RESOLU,100000"), std::string::npos) << header.out;
}

TEST(UtilCampaignTest, BadInputIsRefusedAndChangesNothing) {
  RunDir dir;
  dir.write("list.bin", packed_list(campaign_lines()));
  dir.write_text("overlap.csv", "wlbeg_nm,wlend_nm\n400,401\n401,402\n401.5,403\n");
  dir.write_text("reversed.csv", "400,401,500000\n402,401.5,500000\n");
  const std::vector<std::string> step{"--wlbeg", "400", "--wlend", "405", "--step", "1", "--resolution", "5e5"};
  const struct {
    std::vector<std::string> args;
    // The status is 1 when a file's content or its reading is at fault and 2 when the options
    // themselves are wrong or do not go together.
    int status;
    std::string message;
  } cases[] = {
      {{"--list", "list.bin", "--windows", "overlap.csv", "--resolution", "5e5"}, 1,
       "overlap.csv:4: the window 401.5..403 nm overlaps the window 401..402 nm of overlap.csv:3"},
      {{"--list", "list.bin", "--windows", "reversed.csv"}, 1,
       "reversed.csv:2: the window 402..401.5 nm is reversed or empty"},
      {{"--list", "list.bin", "--windows", "missing.csv", "--resolution", "5e5"}, 1,
       "cannot read missing.csv: No such file or directory"},
      {{"--list", "nothing.bin", "--wlbeg", "400", "--wlend", "405", "--step", "1", "--resolution", "5e5"}, 1,
       "cannot read the line list " + dir.file("nothing.bin") + ": No such file or directory"},
      {{"--list", "list.bin", "--wlbeg", "400", "--wlend", "405", "--resolution", "5e5"}, 2, "missing option --step"},
      {{"--list", "list.bin", "--wlbeg", "405", "--wlend", "400", "--step", "1", "--resolution", "5e5"}, 2,
       "option --wlend: must be greater than --wlbeg"},
      {{"--list", "list.bin", "--windows", "overlap.csv", "--step", "1"}, 2,
       "give either --windows FILE.csv or --wlbeg, --wlend and --step"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"campaign", "init", "c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, c.status);
    // rfind with position 0 can match only at the start, so this tests a prefix: text after the
    // message, such as a usage hint, is left open.
    EXPECT_EQ(r.err.rfind("linex-util campaign: " + c.message, 0), 0u) << r.err;
    // The campaign directory did not exist before, so its absence shows that the arguments, the
    // windows and the list are checked before init creates anything.
    EXPECT_FALSE(dir.exists("c"));
  }
}

TEST(UtilCampaignTest, RunsLeaveWhatSeparateRunsLeaveAndDoneRunsAreNotRunAgain) {
  RunDir dir;
  make_campaign(dir);
  RunResult r = util(dir, {"campaign", "run", "c", "-j", "2"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("campaign " + dir.file("c") + ": 5 runs: 5 done, 0 failed, 0 done before", 0), 0u) << r.out;
  expect_runs_as_separate_runs(dir, 5);

  r = util(dir, {"campaign", "status", "c"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "campaign " + dir.file("c") + ": 5 runs: 5 done, 0 failed, 0 running, 0 pending\n");
  r = util(dir, {"campaign", "status", "c", "--csv"});
  EXPECT_EQ(r.out.rfind("run,wlbeg_nm,wlend_nm,state,end,wall_seconds,lines,error\n000000,400,401,done,exit 0,", 0), 0u)
      << r.out;

  const auto before = dir.read(run_dir("c", 3) + "/campaign.outcome");
  // The inode and the time are kept as well as the content, since an outcome written again could
  // hold the same bytes.
  struct stat st_before {};
  ::stat(dir.file(run_dir("c", 3) + "/campaign.outcome").c_str(), &st_before);
  r = util(dir, {"campaign", "run", "c"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(": 5 runs: 0 done, 0 failed, 5 done before"), std::string::npos) << r.out;
  struct stat st_after {};
  ::stat(dir.file(run_dir("c", 3) + "/campaign.outcome").c_str(), &st_after);
  EXPECT_TRUE(dir.read(run_dir("c", 3) + "/campaign.outcome") == before);
  // A file replaced by rename would have another inode, and one rewritten in place another
  // modification time. Both being equal shows that the second campaign run left the outcome alone.
  EXPECT_EQ(st_after.st_ino, st_before.st_ino);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
}

TEST(UtilCampaignTest, AFailedCommandIsReportedAndRunAgain) {
  RunDir dir;
  // The command starts in its run directory, so ../../fail-000001 is c/fail-000001, a file by
  // which the test chooses the run that breaks. Two lines go to standard error because the report
  // must quote the first and leave out "more". The exec makes linex's exit status the command's
  // own.
  const std::string command = std::string("echo $LINEX_CAMPAIGN_RUN > who; if [ -e ../../fail-$LINEX_CAMPAIGN_RUN ]; ") +
                              "then echo 'step 2 broke' >&2; echo more >&2; exit 3; fi; exec " + LINEX_BINARY;
  make_campaign(dir, "1", "405", command);
  dir.write_text("c/fail-000001", "");
  RunResult r = util(dir, {"campaign", "run", "c", "-j", "2"});
  // One failed run makes the whole command end with 1, but it does not stop the campaign: the
  // other four are still done.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(": 5 runs: 4 done, 1 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nfailed   000001  401..402 nm  exit 3: step 2 broke\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "linex-util campaign: 1 run failed; 'linex-util campaign status " + dir.file("c") +
                       "' lists them\n");
  EXPECT_EQ(text_of(dir.read(run_dir("c", 4) + "/who")), "000004\n");

  r = util(dir, {"campaign", "status", "c"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "campaign " + dir.file("c") + ": 5 runs: 4 done, 1 failed, 0 running, 0 pending\n" +
                       "failed   000001  401..402 nm  exit 3: step 2 broke\n");
  EXPECT_EQ(r.err, "linex-util campaign: 1 of 5 runs not done\n");

  // Kept to show below that the next run does run 000001 alone: the sum there is 1 done and 4 done
  // before.
  const Bytes done_outcome = dir.read(run_dir("c", 0) + "/campaign.outcome");
  ::unlink(dir.file("c/fail-000001").c_str());
  // The same command text passes without --command-changed; the stop-signal test, which gives
  // another command than its campaign was made with, adds that option.
  r = util(dir, {"campaign", "run", "c", "--command", command});  // the campaign's own, given again
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(": 5 runs: 1 done, 0 failed, 4 done before"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.read(run_dir("c", 0) + "/campaign.outcome") == done_outcome);
  EXPECT_EQ(util(dir, {"campaign", "status", "c"}).exit_status, 0);
}

// SIGTERM stops the campaign: its running runs get SIGTERM and keep no outcome, and it ends by
// the signal after its summary. The signal comes once the second run has started (so the first
// has too), whatever the time that takes.
TEST(UtilCampaignTest, AStopSignalEndsTheRunsAndLeavesThemPending) {
  RunDir dir;
  // From c/runs/000001 the path ../../../started lies in the test's own directory, where
  // RunOptions waits for it. With exec, sleep takes the place of the shell, so a SIGTERM sent to
  // that process reaches sleep itself and no child is left sleeping.
  make_campaign(dir, "1", "405", "if [ $LINEX_CAMPAIGN_RUN = 000001 ]; then : > ../../../started; fi; exec sleep 30");
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"campaign", "run", "c", "-j", "2"};
  o.send = {SIGTERM, 0};
  o.send_once_all_exist = {"started"};
  // Less than the 30 seconds of the sleep, so a campaign that ignored the signal and waited for
  // its runs to end by themselves would not fit in it.
  o.deadline_seconds = 20;
  const RunResult r = dir.run(o);
  EXPECT_EQ(r.signal, SIGTERM);
  // The stopped runs are counted neither as done nor as failed. Status below shows them as pending
  // together with the three that had not started.
  EXPECT_NE(r.out.find(": 5 runs: 0 done, 0 failed, 0 done before, 0 running elsewhere"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nstopped by signal 15: the runs it stopped keep no outcome and run again next time\n"),
            std::string::npos)
      << r.out;
  const RunResult status = util(dir, {"campaign", "status", "c"});
  EXPECT_EQ(status.out, "campaign " + dir.file("c") + ": 5 runs: 0 done, 0 failed, 0 running, 5 pending\n");
  EXPECT_EQ(util(dir, {"campaign", "run", "c", "-j", "2", "--command", std::string("exec ") + LINEX_BINARY,
                       "--command-changed"})
                .exit_status,
            0);
  // The two stopped runs must give the same files as the other three, so nothing of the first
  // attempt may remain in their directories.
  expect_runs_as_separate_runs(dir, 5);
}

// --task K --tasks T: each run belongs to exactly one share, and the shares are as equal as
// they can be.
TEST(UtilCampaignTest, SharesCoverEveryRunOnce) {
  RunDir dir;
  make_campaign(dir, "0.5", "403.5");  // 7 runs
  // Totals after each task, not sizes of the shares: the shares hold 2, 2 and 3 runs, with borders
  // at 7*K/3 rounded down, that is 0, 2, 4 and 7.
  const std::size_t done_after[] = {2, 4, 7};
  for (int task = 0; task < 3; ++task) {
    const RunResult r = util(dir, {"campaign", "run", "c", "--task", std::to_string(task), "--tasks", "3"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::size_t done = 0;
    // An outcome file marks a run that was run. A run left out, or one taken by an earlier share
    // than its own, would put one of these totals off.
    for (int k = 0; k < 7; ++k) done += dir.exists(run_dir("c", k) + "/campaign.outcome") ? 1u : 0u;
    EXPECT_EQ(done, done_after[task]);
  }
  // Tasks count from 0, so with three shares the number 3 is the first one out of range.
  const RunResult bad = util(dir, {"campaign", "run", "c", "--task", "3", "--tasks", "3"});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.err.rfind("linex-util campaign: option --task: must be between 0 and 2\n", 0), 0u) << bad.err;
}

// Runs that failed or were killed at several points are put back to their start and then leave
// exactly what an uninterrupted campaign leaves.
TEST(UtilCampaignTest, DamagedRunsArePutBackToTheirStart) {
  // The reference lies in a directory of its own but has the same list and windows, so its files
  // can be compared byte for byte with those of the damaged campaign.
  RunDir reference;
  make_campaign(reference);
  ASSERT_EQ(util(reference, {"campaign", "run", "c"}).exit_status, 0);

  RunDir dir;
  make_campaign(dir);
  const auto copy = [&](int k, const std::string& name) {
    dir.write(run_dir("c", k) + "/" + name, reference.read(run_dir("c", k) + "/" + name));
  };
  // 0: killed while writing: a torn compact record, the full file behind it.
  const Bytes compact0 = reference.read(run_dir("c", 0) + "/fort.12");
  // 40 * 7 + 13 = 293 bytes: seven whole compact records and 13 bytes of an eighth. The report
  // below must name this size.
  dir.write(run_dir("c", 0) + "/fort.12", Bytes(compact0.begin(), compact0.begin() + 40 * 7 + 13));
  const Bytes full0 = reference.read(run_dir("c", 0) + "/fort.14");
  // Three whole records of 232 bytes, 696 in all, against seven in fort.12. The header is left as
  // laid out and counts no lines yet, so both files are to be cut to 0.
  dir.write(run_dir("c", 0) + "/fort.14", Bytes(full0.begin(), full0.begin() + 232 * 3));
  // 1: linex completed (header counts its lines) but the worker died before the outcome.
  copy(1, "fort.12");
  copy(1, "fort.14");
  // With the header copied too, the three files agree with each other, and only the outcome is
  // lacking. The run still counts as not done, and its header has to be written back before linex
  // may start again.
  copy(1, "fort.93");
  dir.write_text(run_dir("c", 1) + "/campaign.out", "half a console\n");
  // 2: failed before, with an outcome saying so, and lines past NLINES.
  copy(2, "fort.12");
  // fort.93 is left as laid out, so the header knows nothing of the lines in the two files. The
  // outcome written next says exit 13, which makes the run one to be run again.
  copy(2, "fort.14");
  dir.write_text(run_dir("c", 2) + "/campaign.outcome",
                 "linex-util campaign outcome 1\nrun 000002\nwindow 402 403\nend exit 13\nwall_seconds 0.1\n"
                 "lines 0\nfort.12 0 bytes crc32 00000000\nfort.14 0 bytes crc32 00000000\nerror forrtl: gone\n");

  const RunResult r = util(dir, {"campaign", "run", "c", "-j", "2"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("run 000000: put back to its start: cut fort.12 from 293 to 0 bytes, cut fort.14 from 696 to 0 "
                       "bytes\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("run 000001: put back to its start: cut fort.12 from"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", wrote fort.93 back as laid out\n"), std::string::npos) << r.out;
  // Runs 3 and 4 were as init left them, so they are run without being put back and are not in
  // this count.
  EXPECT_NE(r.out.find(", 3 put back to their start"), std::string::npos) << r.out;
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // campaign.out is in the list because run 1 had half a console in it: the new run's output
    // must replace that text, not follow it.
    for (const std::string name : {"fort.12", "fort.14", "fort.93", "campaign.out", "campaign.err"}) {
      EXPECT_TRUE(dir.read(run_dir("c", k) + "/" + name) == reference.read(run_dir("c", k) + "/" + name)) << name;
    }
    EXPECT_EQ(outcome_sans_time(dir, run_dir("c", k)), outcome_sans_time(reference, run_dir("c", k)));
  }
}

// A run whose files repair would not touch (a line file that is not one) is not run: it ends
// failed with the reason, its files as they were, and the other runs go on.
TEST(UtilCampaignTest, ARunRepairRefusesIsNotRunAndKeepsItsFiles) {
  RunDir dir;
  make_campaign(dir);
  const std::string foreign = "a text someone saved here\n";
  // Compare the torn fort.12 of the test above, which is cut without question: here the content is
  // not line records at all, and cutting it would lose someone's text.
  dir.write_text(run_dir("c", 2) + "/fort.12", foreign);
  const Bytes header = dir.read(run_dir("c", 2) + "/fort.93");

  RunResult r = util(dir, {"campaign", "run", "c", "-j", "2"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(": 5 runs: 4 done, 1 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nfailed   000002  402..403 nm  not run: cannot put the run back to its start: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(text_of(dir.read(run_dir("c", 2) + "/fort.12")), foreign);
  EXPECT_TRUE(dir.read(run_dir("c", 2) + "/fort.93") == header);
  // The refusal is written as an outcome with "end not-run" in place of an exit status, so that
  // status can report the reason later.
  EXPECT_NE(outcome_sans_time(dir, run_dir("c", 2)).find("end not-run\n"), std::string::npos);

  // Still refused on the next run, and counted as not done.
  r = util(dir, {"campaign", "run", "c"});
  EXPECT_EQ(r.exit_status, 1);
  // An outcome of not-run does not settle the run: it is tried again each time and fails again
  // while the foreign file is there.
  EXPECT_NE(r.out.find(": 5 runs: 0 done, 1 failed, 4 done before"), std::string::npos) << r.out;
  EXPECT_EQ(util(dir, {"campaign", "status", "c"}).exit_status, 1);
}

TEST(UtilCampaignTest, AChangedListIsRefused) {
  RunDir dir;
  make_campaign(dir);
  // One more 16-byte record takes the list from 65664 to 65680 bytes. Its line at 421 nm lies
  // outside all five windows, yet the list is refused: what counts is that the file changed, not
  // whether a run would notice.
  dir.append("list.bin", packed_list({line_at(iwl_of(421.0))}));
  // The first element names its type because the list's element type is deduced from it. The order
  // matters too: the pass for run completes the campaign, so submit then has to refuse the list
  // even with no run left to do.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"run", "c"}, {"submit", "c", "--slurm", "--dry-run"}}) {
    std::vector<std::string> args{"campaign"};
    args.insert(args.end(), command.begin(), command.end());
    RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("linex-util campaign: the line list " + dir.file("list.bin") +
                              " has changed since 'campaign init' laid out " + dir.file("c") +
                              ": its size is 65680 bytes, not 65664; ",
                          0),
              0u)
        << r.err;
    args.push_back("--list-changed-ok");
    r = util(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  EXPECT_NE(text_of(dir.read(run_dir("c", 0) + "/campaign.outcome")).find("end exit 0"), std::string::npos);
}

// Submission through stand-ins for sbatch and scontrol that record what they were given; the
// array script they were handed then runs each task as Slurm would.
TEST(UtilCampaignTest, SubmitWritesAnArrayScriptPerShareAndSubmitsOnlyWhatIsNotDone) {
  RunDir dir;
  make_campaign(dir, "0.5", "403.5");  // 7 runs
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  // The count is kept in a file beside the script, so that job numbers go on from 101 across
  // calls. The answer has the form "number;cluster" that sbatch gives with --parsable; submit must
  // keep the part before the semicolon.
  dir.write_text("bin/sbatch",
                 "#!/bin/sh\nn=$(cat \"$0.count\" 2>/dev/null || echo 100); n=$((n + 1)); echo $n > \"$0.count\"\n"
                 "echo \"$*\" >> \"$0.calls\"\necho \"$n;cluster\"\n");
  dir.write_text("bin/scontrol", "#!/bin/sh\necho 'MaxArraySize            = 3'\n");
  dir.chmod("bin/sbatch", 0755);
  dir.chmod("bin/scontrol", 0755);
  const std::map<std::string, std::string> path{{"PATH", dir.file("bin") + ":/usr/bin:/bin"}};

  RunResult r = util(dir, {"campaign", "submit", "c", "--slurm", "--runs-per-task", "2", "--", "--time=5"}, path);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("7 runs of " + dir.file("c") +
                            " not done: 4 tasks of up to 2 runs each, in 2 arrays (at most 3 tasks each, MaxArraySize)\n"
                            "submitted job 101: array tasks 0-2 run shares 0..2\n"
                            "submitted job 102: array tasks 0-0 run shares 3..3\n",
                        0),
            0u)
      << r.out;
  const std::string script = dir.file("c/slurm/0001/array.sh");
  // What follows "--" on the command line goes after submit's own options and before the script,
  // since sbatch hands anything after the script's name to the script. The last word of each call
  // is the offset, 0 and 3.
  EXPECT_EQ(text_of(dir.read("bin/sbatch.calls")),
            "--parsable --array=0-2 --job-name=linex-campaign --chdir=" + dir.file("c") + "/slurm/logs --output=" +
                dir.file("c") + "/slurm/logs/%A_%a.log --time=5 " + script + " 0\n" +
                "--parsable --array=0-0 --job-name=linex-campaign --chdir=" + dir.file("c") + "/slurm/logs --output=" +
                dir.file("c") + "/slurm/logs/%A_%a.log --time=5 " + script + " 3\n");
  EXPECT_EQ(text_of(dir.read("c/slurm/0001/jobs")), "101\n102\n");
  EXPECT_EQ(text_of(dir.read("c/slurm/0001/runs")), "000000\n000001\n000002\n000003\n000004\n000005\n000006\n");

  // The tasks, as the two arrays start them (the first array's task 1 twice, as a scheduler may).
  const std::pair<int, int> tasks[] = {{0, 0}, {1, 0}, {1, 0}, {2, 0}};
  for (const auto& [id, offset] : tasks) {
    RunOptions o;
    o.program = "/bin/sh";
    o.args = {script, std::to_string(offset)};
    o.env = {{"SLURM_ARRAY_TASK_ID", std::to_string(id)}};
    EXPECT_EQ(dir.run(o).exit_status, 0);
  }
  r = util(dir, {"campaign", "status", "c"});
  // Seven runs in four shares, with borders at 7*K/4 rounded down, give 1, 2, 2 and 2 runs. Shares
  // 0 to 2 are therefore 5 runs; the second array was not started, so 000005 and 000006 stay
  // pending. The repeated task found its runs done and still ended with 0.
  EXPECT_NE(r.out.find("5 done, 0 failed, 0 running, 2 pending"), std::string::npos) << r.out;

  r = util(dir, {"campaign", "submit", "c", "--slurm", "--runs-per-task", "2"}, path);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Shares are cut from the submission's own list of runs and not from the whole campaign, so
  // share 0 of this one is 000005 and 000006.
  EXPECT_EQ(text_of(dir.read("c/slurm/0002/runs")), "000005\n000006\n");
  EXPECT_NE(r.out.find("submitted job 103: array tasks 0-0 run shares 0..0\n"), std::string::npos) << r.out;
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {dir.file("c/slurm/0002/array.sh"), "0"};
  o.env = {{"SLURM_ARRAY_TASK_ID", "0"}};
  EXPECT_EQ(dir.run(o).exit_status, 0);
  r = util(dir, {"campaign", "submit", "c", "--slurm"}, path);
  EXPECT_EQ(r.out, "all 7 runs of " + dir.file("c") + " are done: nothing to submit\n");
}

TEST(UtilCampaignTest, SubmitWithoutSbatchOrAsADryRunWritesNothing) {
  RunDir dir;
  make_campaign(dir);
  // PATH names a directory that does not exist, so sbatch cannot be found. The refusal must come
  // before c/slurm is created.
  RunResult r = util(dir, {"campaign", "submit", "c", "--slurm"}, {{"PATH", dir.file("nothing")}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "linex-util campaign: sbatch not found on PATH: submit runs where Slurm's commands are; nothing "
                   "submitted\n");
  EXPECT_FALSE(dir.exists("c/slurm"));

  // A dry run must work without Slurm's commands, and --max-array takes the place of the limit
  // asked of scontrol. Five runs at the default of one per task make five tasks, and at two per
  // array three arrays of 2, 2 and 1; the last is the '--array=0-0' looked for below.
  r = util(dir, {"campaign", "submit", "c", "--slurm", "--dry-run", "--max-array", "2", "--command", "linex && x",
                 "--command-changed"},
           {{"PATH", dir.file("nothing")}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("5 tasks of up to 1 run each, in 3 arrays (at most 2 tasks each, --max-array)\n"),
            std::string::npos)
      << r.out;
  // The quotes keep the command one argument when the array script's shell reads it; bare, the &&
  // would split the line into two commands.
  EXPECT_NE(r.out.find("--command 'linex && x' --command-changed\n---\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("'sbatch' '--parsable' '--array=0-0'"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("c/slurm"));

  r = util(dir, {"campaign", "submit", "c", "--runs-per-task", "0", "--slurm"});
  EXPECT_EQ(r.exit_status, 2);
  r = util(dir, {"campaign", "submit", "c"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err.rfind("linex-util campaign: missing option --slurm", 0), 0u) << r.err;
}

}  // namespace
}  // namespace linex::testing
