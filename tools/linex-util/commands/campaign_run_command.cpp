// linex-util campaign run: runs a campaign's runs that are not done, on this machine, N at a time.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "system/stop_request.h"
#include "linex-util/campaign/local_pool.h"
#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/program_output.h"
#include "linex-util/campaign/run_list.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/commands/campaign_command_option.h"
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/progress.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

namespace {

// Turns the command line of 'campaign run' into one call of run_pool, and the report that comes
// back into a summary and an exit status. The manifest in the campaign directory supplies the
// windows, the command and the line list's recorded stamp, and the options narrow or override
// these. Bad usage and unmet conditions leave as exceptions before the pool is called, so no run
// has started by then. Afterwards the summary is printed before the result is judged: a stop
// signal comes first, then a halt, then failed runs, and last the runs that other workers still
// hold.
constexpr const char* kHelp =
    "usage: linex-util campaign run DIR [-j N] [--wait] [--task K --tasks T] [--runs FILE]\n"
    "                                   [--command 'CMD' [--command-changed]] [--list-changed-ok]\n"
    "                                   [--stop-grace S] [--verify]\n"
    "\n"
    "Runs the campaign's pending, failed and damaged runs on this machine, N at a time (default 1),\n"
    "each in its own directory with its standard output and error in campaign.out and campaign.err.\n"
    "A run executes the campaign's command: linex (the one 'campaign init' found and the manifest\n"
    "records), or the shell command line that 'campaign init --command' stored, which /bin/sh runs\n"
    "and which may chain the pipeline's steps. A run ends when its process ends: what it left in its\n"
    "process group gets SIGTERM, and SIGKILL when still there S seconds (--stop-grace) later. The\n"
    "runs get the environment of this command without FORT11, FORT12, FORT14 and FORT93, and\n"
    "LINEX_CAMPAIGN_RUN holding the run's number.\n"
    "\n"
    "Done runs are passed over (a done run's line files and header must still have the sizes its\n"
    "outcome records, with --verify their CRC-32s too; one whose files do not, or whose outcome is\n"
    "not one or names another run, window or list, is damaged and runs again). A run\n"
    "another worker holds (its claim, campaign.lock, is locked) is passed over and reported as\n"
    "running elsewhere. A run that failed, was killed or is damaged is first put back to its start:\n"
    "the line files cut back as 'linex-util repair' cuts them, the header written back as laid out.\n"
    "Before a run starts, its fort.11 must be the link to the campaign's list, of the size and\n"
    "modification time the manifest records: a run linked elsewhere is not run (its outcome says\n"
    "why), and a list or layout that changes while the command runs starts no further run.\n"
    "SIGTERM, SIGINT or SIGHUP stop it: no run starts, every process of the running runs gets\n"
    "SIGTERM (SIGKILL when still running S seconds later), and the runs stopped keep no outcome,\n"
    "nor do those a stop signal ended at most 2 s before the stop reached this command; the\n"
    "summary counts them as stopped, and the runs it did not reach as not started.\n"
    "\n"
    "  -j N, -jN           runs at a time on this machine\n"
    "  --wait              wait for the runs other workers hold (trying their claims every 0.5 s),\n"
    "                      then run those still not done\n"
    "  --task K --tasks T  only the K-th (from 0) of T equal shares of the runs: what an array\n"
    "                      task runs\n"
    "  --runs FILE         only the runs FILE names, one number a line (what submit writes), each\n"
    "                      once\n"
    "  --command 'CMD'     the campaign's command, as stored; another one is refused...\n"
    "  --command-changed   ...unless this is given: the runs then execute CMD, and each outcome\n"
    "                      records it\n"
    "  --list-changed-ok   go on although the line list changed since init (a change while this\n"
    "                      command runs still stops it)\n"
    "  --verify            read each done run's files through and compare their CRC-32s with its\n"
    "                      outcome before passing it over, as 'campaign status --verify' does\n"
    "  --stop-grace S      seconds the runs have to end after a stop before they are killed\n"
    "                      (default 10, within the 30 s Slurm gives a stopped task by default)\n"
    "\n"
    "One bad run (its files moved away by its command, its directory gone, a campaign.out it\n"
    "cannot write) fails alone, said in the summary and where it can be in its outcome; the others\n"
    "go on. A line list that goes away stops it with one message, and fails no run.\n"
    "\n"
    "Exit status 0 when every run of the share is done at the end; 1 when a run failed, was not\n"
    "run or the campaign cannot run; 3 when no run failed but runs held by other workers are not\n"
    "done yet (run again later, or with --wait); 2 on bad usage; a stop signal ends it by that\n"
    "signal.\n";

// Exit status of a run that left runs held by other workers, and nothing else, not done.
constexpr int kHeldElsewhereStatus = 3;

// Upper bound that -j is checked against before the number is narrowed to the pool's unsigned
// field: -j 1024 is accepted, -j 1025 is a usage error.
constexpr long long kMostJobs = 1024;

// --task K --tasks T: share K (from 0) of T equal shares.
struct TaskShare {
  // Counted from 0 and kept below tasks; share_of relies on this to stay inside the list.
  unsigned long long task = 0;
  // With the defaults, share 0 of 1, the bounds in share_of come out as 0 and n, so a command
  // without --task and --tasks takes the whole list. It must not be 0, since share_of divides by
  // it.
  unsigned long long tasks = 1;
};

// Reads the two options as signed numbers, so that a negative value is seen and refused, and
// converts them to unsigned once both ranges have been checked. Without the options it returns
// share 0 of 1.
TaskShare task_share(const ParsedArgs& args) {
  long long task = 0, tasks = 1;
  // One option without the other would leave the share undefined: --task 3 alone does not say how
  // many shares there are, and --tasks 4 alone would silently mean share 0.
  if (args.flag("task") != args.flag("tasks")) throw UsageError("--task and --tasks go together");
  if (args.flag("tasks")) {
    tasks = parse_integer_option("tasks", args.required("tasks"));
    task = parse_integer_option("task", args.required("task"));
    // Checked before --task, because the next test and its message use tasks - 1 as the highest
    // share number: with --tasks 4, --task may be 0 to 3.
    if (tasks < 1 || tasks > static_cast<long long>(kMostRuns)) {
      throw UsageError("option --tasks: must be between 1 and " + std::to_string(kMostRuns));
    }
    if (task < 0 || task >= tasks) throw UsageError("option --task: must be between 0 and " + std::to_string(tasks - 1));
  }
  return {static_cast<unsigned long long>(task), static_cast<unsigned long long>(tasks)};
}

// The runs of share `s` of `all`: shares differ in size by one run at most, and together hold
// every run once.
std::vector<std::size_t> share_of(const std::vector<std::size_t>& all, const TaskShare& s) {
  // The product s.task * n is formed in this wide unsigned type before the division. Dividing
  // first would lose the remainder and leave runs at the end of the list in no share.
  const auto n = static_cast<unsigned long long>(all.size());
  // Each share ends where the next one begins, since both bounds come from the same formula. With
  // 10 runs and 4 shares the bounds are 0, 2, 5, 7 and 10, so the shares hold 2, 3, 2 and 3 runs.
  // With more shares than runs some are empty: 2 runs in 4 shares give bounds 0, 0, 1, 1 and 2.
  return {all.begin() + static_cast<std::ptrdiff_t>(s.task * n / s.tasks),
          all.begin() + static_cast<std::ptrdiff_t>((s.task + 1) * n / s.tasks)};
}

// The runs --runs FILE names, or all of the campaign's.
std::vector<std::size_t> runs_named(const ParsedArgs& args, const Manifest& m) {
  // Run numbers are indexes into the manifest's windows and start at 0. A --runs file is read with
  // the number of windows at hand and takes the place of the full list; it is not merged with it.
  std::vector<std::size_t> all;
  if (const auto file = args.value("runs")) return read_run_list(*file, m.windows.size());
  for (std::size_t k = 0; k < m.windows.size(); ++k) all.push_back(k);
  return all;
}

// The summary line's counts add up to the share: what a stop or a halt left is named too.
void print_summary(const std::string& dir, std::size_t share_runs, const PoolReport& r) {
  // These four counts are printed even when they are zero, so the start of the line has a constant
  // shape; the rarer ones below are appended when they are not zero.
  std::printf("campaign %s: %s: %zu done, %zu failed, %zu done before, %zu running elsewhere", dir.c_str(),
              counted(share_runs, "run").c_str(), r.done, r.failed, r.already_done, r.running_elsewhere);
  if (r.resumed > 0) std::printf(", %zu put back to their start", r.resumed);
  if (r.damaged > 0) std::printf(", %zu damaged run again", r.damaged);
  if (r.stopped > 0) std::printf(", %zu stopped", r.stopped);
  if (r.not_started > 0) std::printf(", %zu not started", r.not_started);
  if (r.unrecorded > 0) std::printf(", %zu ended as the list changed and keep no outcome", r.unrecorded);
  std::printf("; %s s\n", fixed(r.wall_seconds, 1).c_str());
  // One line for each failed run, after the counts. The error text goes through printable, as does
  // the halt message below, while the colon before it is left out when there is no error text.
  for (const Outcome& o : r.failures) {
    std::printf("failed   %s  %s..%s nm  %s%s%s\n", o.run.c_str(), shortest(o.wlbeg).c_str(), shortest(o.wlend).c_str(),
                o.end_text().c_str(), o.error.empty() ? "" : ": ", printable(o.error).c_str());
  }
  if (!r.halt.empty()) std::printf("stopped: %s\n", printable(r.halt).c_str());
  if (r.stop_signal != 0) {
    std::printf("stopped by signal %d: the runs it stopped keep no outcome and run again next time\n", r.stop_signal);
  }
}

// --stop-grace S: seconds, 0 to 3600, to the millisecond.
std::chrono::milliseconds stop_grace_option(const ParsedArgs& args) {
  const auto v = args.value("stop-grace");
  // Without the option the default applies as it is, and the range check below is not reached.
  if (!v) return kDefaultStopGrace;
  const double seconds = parse_double_option("stop-grace", *v);
  // Written as a negated "in range" test so that a NaN is refused too: comparisons with NaN are
  // false, so the plain form "below 0 or above 3600" would let it through to the conversion below.
  if (!(seconds >= 0.0 && seconds <= 3600.0)) throw UsageError("option --stop-grace: must be between 0 and 3600 (s)");
  // The conversion cuts off what is below a millisecond: 1.2345 s becomes 1234 ms, and 0.0004 s
  // becomes 0. The range check keeps the product at 3600000 or less, well within a long long.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

// The linex the runs start: the one the manifest records, which must still be a linex, or for a
// campaign laid out before manifests kept it, the default one found now.
std::string campaign_linex(const Manifest& m) {
  // The early return also guards the dereferences of m.linex below.
  if (!m.linex) return default_linex();
  if (const std::optional<std::string> why = why_not_linex(*m.linex)) {
    throw DataError("cannot run the campaign's linex: " + *why +
                    "; lay the campaign out again with 'campaign init --force', or give the program with --command "
                    "and --command-changed");
  }
  return *m.linex;
}

// `campaign run`: executes the campaign's runs that are not done, on this machine.
void execute_runs_here(const std::vector<std::string>& raw) {
  // The second field says whether an option takes a value, and the third is its one-letter form. A
  // new option has to be listed here before args.flag or args.value can find it, and described in
  // kHelp as well.
  const ParsedArgs args = parse_args(raw, {{"jobs", true, 'j'},
                                           {"command", true},
                                           {"command-changed", false},
                                           {"wait", false},
                                           {"task", true},
                                           {"tasks", true},
                                           {"runs", true},
                                           {"list-changed-ok", false},
                                           {"stop-grace", true},
                                           {"verify", false}});
  // Help is answered before the positional arguments are checked, so --help works without DIR.
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  long long jobs = 1;
  if (const auto v = args.value("jobs")) jobs = parse_integer_option("jobs", *v);
  // The default of 1 passes through the same check as a given value, which makes the cast to
  // unsigned further down lossless.
  if (jobs < 1 || jobs > kMostJobs) throw UsageError("option -j: must be between 1 and " + std::to_string(kMostJobs));
  const TaskShare task = task_share(args);
  const std::optional<std::string> given = command_option(args);
  const Manifest m = read_manifest(dir);
  // Settles which command the runs execute: the manifest's own or the one given, with
  // --command-changed passed along to allow a different one. The result also says whether it is
  // another command than the stored one, which is needed below for the outcomes.
  const CampaignCommand command = campaign_command(m, given, args.flag("command-changed"), dir);
  PoolOptions options;
  if (args.flag("list-changed-ok")) {
    // The stamp taken here stands in for the manifest's, so the pool compares against the list as
    // it is now. A change made before this point is accepted, a later one is not.
    options.list_stamp = stamp_of(m.list);
  } else {
    require_list_unchanged(m, dir);
    options.list_stamp = m.stamp;
  }
  // Uses the size from the stamp just chosen, so it has to come after both branches.
  require_whole_records(m.list, options.list_stamp.size);
  // The runs vouch for the content the manifest names only when they see the list it describes.
  if (m.list_sha256 && options.list_stamp == m.stamp) options.list_sha256 = *m.list_sha256;
  options.verify = args.flag("verify") ? Verify::kChecksums : Verify::kSizes;
  // The --runs file is read first and then cut into shares, so share K counts within the named
  // runs and not within the campaign. Workers that split the work between them therefore need the
  // same file and the same --tasks; with different ones their shares could overlap or leave gaps.
  const std::vector<std::size_t> share = share_of(runs_named(args, m), task);

  options.jobs = static_cast<unsigned>(jobs);
  // The stored line is passed to the shell as one argument after -c, so the shell does the
  // splitting, quoting and chaining. campaign_linex is evaluated when there is no such line, so a
  // campaign with its own command does not fail here over a linex it may not use.
  options.argv = command.line ? std::vector<std::string>{"/bin/sh", "-c", *command.line}
                              : std::vector<std::string>{campaign_linex(m)};
  // Set when the command differs from the stored one, so that the outcomes can record it. The
  // dereference relies on command.line being present whenever command.other is true.
  if (command.other) options.other_command = *command.line;
  options.wait = args.flag("wait");
  options.env = run_environment();
  options.progress = standard_error_is_terminal();
  options.stop_grace = stop_grace_option(args);
  std::fflush(stdout);
  const PoolReport report = run_pool(dir, m, share, options);
  // Printed before any of the exits below, so a stop, a halt or a failure still leaves the counts
  // on standard output.
  print_summary(dir, share.size(), report);
  if (report.stop_signal != 0) {
    // A process that dies by a signal does not write out its stdio buffers; without this flush the
    // summary could be lost when standard output is a file or a pipe.
    std::fflush(stdout);
    end_by_signal(report.stop_signal);
  }
  if (!report.halt.empty()) throw DataError(report.halt);
  // Failures are judged before held runs, so a share with both ends with the status for failure
  // and not with 3.
  if (report.failed > 0) {
    throw DataError(counted(report.failed, "run") + " failed; 'linex-util campaign status " + dir + "' lists them");
  }
  // Tests held_not_done and not running_elsewhere, the count shown in the summary: the status
  // depends on the held runs that are still not done.
  if (report.held_not_done > 0) {
    throw NotDoneError(counted(report.held_not_done, "run") + " held by other workers " +
                           (report.held_not_done == 1 ? "is" : "are") +
                           " not done yet; run the campaign again once they end, or give --wait to wait for them",
                       kHeldElsewhereStatus);
  }
}

}  // namespace

const Command kCampaignRunCommand = {"run", "run a campaign's runs that are not done, here", kHelp, execute_runs_here};

}  // namespace linex::util
