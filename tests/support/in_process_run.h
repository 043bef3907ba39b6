// Test support: whole runs of linex::run() inside a child of the test process, with the system
// calls misbehaving as a plan says, through the wrapper's replaceable table (system/posix_io.h).
// What reaches a run this way only a failing disk or an outside trick (file size limits,
// /dev/full, FIFOs) could give a separate process: a short transfer anywhere, EINTR at any call,
// ENOSPC at the n-th write of one file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "support/run_dir.h"

namespace linex::testing {

// What the operating system does wrong during a run.
struct FaultPlan {
  // Each read and write moves at most this many bytes (0: no limit), as a pipe or a signal can
  // cut any transfer short.
  std::size_t most_bytes_per_transfer = 0;
  // Each call that the wrapper makes again after EINTR (transfers, open, ftruncate, fsync, the
  // locks, fstat, dup2) first fails once with EINTR, as if a signal had come; close reports
  // EINTR after it released the descriptor.
  bool interrupt_every_call = false;

  // A failing call on one file of the run directory.
  enum class Call { kRead, kWrite };  // kRead: read and pread; kWrite: write and pwrite
  struct Failure {
    std::string file;  // name in the run directory; empty: no file fails
    Call call = Call::kWrite;
    // The n-th such call on the file fails with `error`, counted from 1 (interrupted calls not
    // counted); 0: none fails, the calls are only counted.
    int nth = 0;
    int error = ENOSPC;
    // When nonzero, the n-th call moves at most these bytes, and the call after it fails
    // instead: a transfer that stops part-way, as a filling disk stops it.
    std::size_t bytes_first = 0;
    // Every such call on the file after the failing one fails too.
    bool lasting = false;
  } failure;
};

struct InProcessRun {
  RunResult result;
  int planned_calls = 0;  // calls of failure.call on failure.file that the run made
};

// Runs linex::run() with the calls of `plan` in a forked child whose working directory is `dir`,
// set up as main() sets up the program's process, with no FORTnn and no report switch in its
// environment, its standard output and error captured. A run still going after 60 s is ended by
// SIGALRM.
InProcessRun run_in_process(const RunDir& dir, const FaultPlan& plan = {});

}  // namespace linex::testing
