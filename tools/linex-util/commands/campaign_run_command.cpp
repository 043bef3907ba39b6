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
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/progress.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util campaign run DIR [-j N] [--command 'CMD'] [--task K --tasks T] [--runs FILE]\n"
    "                                   [--list-changed-ok] [--stop-grace S]\n"
    "\n"
    "Runs the campaign's pending and failed runs on this machine, N at a time (default 1), each in\n"
    "its own directory with its standard output and error in campaign.out and campaign.err. A run\n"
    "is linex (the one beside linex-util, else the first on PATH) or, with --command, the shell\n"
    "command line CMD run by /bin/sh, which may chain the pipeline's steps. The runs get the\n"
    "environment of this command without FORT11, FORT12, FORT14 and FORT93, and LINEX_CAMPAIGN_RUN\n"
    "holding the run's number.\n"
    "\n"
    "Done runs are passed over; a run another worker holds (its claim, campaign.lock, is locked) is\n"
    "passed over and reported as running. A run that failed or was killed is first put back to its\n"
    "start: the line files cut back as 'linex-util repair' cuts them, the header written back as\n"
    "laid out. SIGTERM, SIGINT or SIGHUP stop it: no run starts, every process of the running runs\n"
    "gets SIGTERM (SIGKILL when still running S seconds later), and the runs stopped keep no\n"
    "outcome, also those a stop signal ended at most 2 s before the stop reached this command.\n"
    "\n"
    "  -j N                runs at a time on this machine\n"
    "  --command 'CMD'     the shell command line each run executes, in place of linex\n"
    "  --task K --tasks T  only the K-th (from 0) of T equal shares of the runs: what an array task runs\n"
    "  --runs FILE         only the runs FILE names, one number a line (what submit writes)\n"
    "  --list-changed-ok   go on although the line list changed since init\n"
    "  --stop-grace S      seconds the runs have to end after a stop before they are killed\n"
    "                      (default 10, within the 30 s Slurm gives a stopped task by default)\n"
    "\n"
    "Exit status 0 when no run of the share failed, 1 when one did or the campaign cannot run,\n"
    "2 on bad usage; a stop signal ends it by that signal.\n";

constexpr long long kMostJobs = 1024;

// --task K --tasks T: share K (from 0) of T equal shares.
struct TaskShare {
  unsigned long long task = 0;
  unsigned long long tasks = 1;
};

TaskShare task_share(const ParsedArgs& args) {
  long long task = 0, tasks = 1;
  if (args.flag("task") != args.flag("tasks")) throw UsageError("--task and --tasks go together");
  if (args.flag("tasks")) {
    tasks = parse_integer_option("tasks", args.required("tasks"));
    task = parse_integer_option("task", args.required("task"));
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
  const auto n = static_cast<unsigned long long>(all.size());
  return {all.begin() + static_cast<std::ptrdiff_t>(s.task * n / s.tasks),
          all.begin() + static_cast<std::ptrdiff_t>((s.task + 1) * n / s.tasks)};
}

void print_summary(const std::string& dir, std::size_t share_runs, const PoolReport& r) {
  std::printf("campaign %s: %s: %zu done, %zu failed, %zu done before, %zu running elsewhere", dir.c_str(),
              counted(share_runs, "run").c_str(), r.done, r.failed, r.already_done, r.running_elsewhere);
  if (r.resumed > 0) std::printf(", %zu put back to their start", r.resumed);
  std::printf("; %s s\n", fixed(r.wall_seconds, 1).c_str());
  for (const Outcome& o : r.failures) {
    std::printf("failed   %s  %s..%s nm  %s%s%s\n", o.run.c_str(), shortest(o.wlbeg).c_str(), shortest(o.wlend).c_str(),
                o.end_text().c_str(), o.error.empty() ? "" : ": ", o.error.c_str());
  }
  if (r.stop_signal != 0) {
    std::printf("stopped by signal %d: the runs it stopped keep no outcome and run again next time\n", r.stop_signal);
  }
}

void run_run(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"jobs", true, 'j'},
                                           {"command", true},
                                           {"task", true},
                                           {"tasks", true},
                                           {"runs", true},
                                           {"list-changed-ok", false},
                                           {"stop-grace", true}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  long long jobs = 1;
  if (const auto v = args.value("jobs")) jobs = parse_integer_option("jobs", *v);
  if (jobs < 1 || jobs > kMostJobs) throw UsageError("option -j: must be between 1 and " + std::to_string(kMostJobs));
  const TaskShare task = task_share(args);
  std::chrono::milliseconds stop_grace = kDefaultStopGrace;
  if (const auto v = args.value("stop-grace")) {
    const double seconds = parse_double_option("stop-grace", *v);
    if (!(seconds >= 0.0 && seconds <= 3600.0)) throw UsageError("option --stop-grace: must be between 0 and 3600 (s)");
    stop_grace = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
  }
  const Manifest m = read_manifest(dir);
  if (!args.flag("list-changed-ok")) require_list_unchanged(m, dir);
  std::vector<std::size_t> all;
  if (const auto file = args.value("runs")) {
    all = read_run_list(*file, m.windows.size());
  } else {
    for (std::size_t k = 0; k < m.windows.size(); ++k) all.push_back(k);
  }
  const std::vector<std::size_t> share = share_of(all, task);

  PoolOptions options;
  options.jobs = static_cast<unsigned>(jobs);
  if (const auto command = args.value("command")) {
    options.argv = {"/bin/sh", "-c", *command};
  } else {
    options.argv = {default_linex()};
  }
  options.env = run_environment();
  options.progress = standard_error_is_terminal();
  options.stop_grace = stop_grace;
  std::fflush(stdout);
  const PoolReport report = run_pool(dir, m, share, options);
  print_summary(dir, share.size(), report);
  if (report.stop_signal != 0) {
    std::fflush(stdout);
    end_by_signal(report.stop_signal);
  }
  if (report.failed > 0) {
    throw DataError(counted(report.failed, "run") + " failed; 'linex-util campaign status " + dir + "' lists them");
  }
}

}  // namespace

const Command kCampaignRunCommand = {"run", "run a campaign's runs that are not done, here", kHelp, run_run};

}  // namespace linex::util
