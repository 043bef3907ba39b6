// Running a campaign's runs on this machine, N at a time: each run in its own directory, as a
// process of its own (linex, or /bin/sh with the user's command), with its standard output and
// error in campaign.out and campaign.err. There is no scheduler here: the pool starts the runs
// in order and waits for any of them to end; on a cluster each array task runs a pool over its
// share.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_status.h"

namespace linex::util {

// How long the runs have to end after a stop before they are killed: well within the time a batch
// system gives a stopped task (Slurm's KillWait, 30 s by default) before it kills the task.
inline constexpr std::chrono::milliseconds kDefaultStopGrace{10'000};

struct PoolOptions {
  unsigned jobs = 1;
  std::vector<std::string> argv;  // the run's program and its arguments; argv[0] names the program
  std::vector<std::string> env;   // NAME=VALUE: the runs' environment (each also gets LINEX_CAMPAIGN_RUN)
  bool progress = false;          // a progress line on standard error
  bool wait = false;              // wait for the runs other workers hold, then run what is not done
  ListStamp list_stamp;           // the line list's size and modification time every run must see
  std::string other_command;      // recorded in each outcome: a command other than the campaign's
  // Recorded in each outcome: the manifest's SHA-256 of the list, when the runs see the list the
  // manifest describes (its size and modification time); empty otherwise.
  std::string list_sha256;
  // How a run's outcome is compared with its files before it is passed over as done.
  Verify verify = Verify::kSizes;
  // After a stop, the runs still running this long get SIGKILL.
  std::chrono::milliseconds stop_grace = kDefaultStopGrace;
};

// The environment of the runs: this process's, less the names of the four data files (a run
// uses the files of its own directory) and any LINEX_CAMPAIGN_RUN.
std::vector<std::string> run_environment();

struct PoolReport {
  std::size_t started = 0, done = 0, failed = 0;
  std::size_t already_done = 0;     // found with their outcome in place
  std::size_t running_elsewhere = 0;
  std::size_t resumed = 0;          // put back to their start after a failed or killed run
  std::size_t damaged = 0;          // found damaged (run_status.h), and run again
  std::size_t stopped = 0;          // ended by the stop signal: no outcome, they run again next time
  std::size_t not_started = 0;      // left alone after `halt` or the stop signal
  std::size_t unrecorded = 0;       // ended well, but the list changed while they ran: no outcome
  std::size_t held_not_done = 0;    // of the runs held elsewhere, those not done at the end
  std::vector<Outcome> failures;    // the outcomes of the runs that failed or could not start
  std::string halt;                 // why no further run started (the list or layout changed)
  int stop_signal = 0;              // the signal that stopped the pool, or 0
  double wall_seconds = 0.0;
};

// How often a pool that waits for runs held elsewhere tries their claims again.
inline constexpr int kWaitIntervalMs = 500;

// Runs `runs` (indexes into m.windows) of the campaign in `dir`: each one not done, that no
// other worker holds, is claimed, checked (run_guard.h), put back to its start when a run of it
// failed, was killed or is damaged, run (its process leading a process group of its own), and its
// outcome put into place. A run held elsewhere is passed over, or with `wait` tried again every
// kWaitIntervalMs until its claim is free. A run directory that is a symbolic link is not run,
// and nothing is written there.
//
// SIGTERM, SIGINT or SIGHUP stop the pool: no further run starts, every process of the running
// runs gets SIGTERM, and SIGKILL when it is still running `stop_grace` later. A run that did not
// succeed keeps no outcome, and runs again next time, when it ended after the stop, or when a
// stop signal ended it (by the signal, or exit status 128 + its number) at most 2 s before the
// stop: a batch system signals the pool and its runs at once, in no fixed order. A run that a
// stop signal ended while the pool is not stopped within those 2 s failed.
PoolReport run_pool(const std::string& dir, const Manifest& m, const std::vector<std::size_t>& runs,
                    const PoolOptions& options);

}  // namespace linex::util
