// The one way a run ends after a failed file or console operation.
#pragma once

#include <cstdint>
#include <string>

namespace linex {

struct Failure {
  int error = 0;            // error number; also the exit status
  std::int32_t unit = 0;    // unit number; -1 for the default output unit
  std::string file;         // full file name of the unit, as diagnostics show it
  int sys_errno = 0;        // operating-system error code of the failed call; 0 when none
};

// Writes the failure report to standard error (and the places the environment names), closes
// every unit quietly and exits with the error number. Never returns. Any pending appended
// line records are settled first (see unit_table.h), so the files look as an unbuffered run
// would leave them.
[[noreturn]] void report_failure(const Failure& failure);

// Test seam: how report_failure() finally leaves, given the error number. The default is
// std::exit. An in-process fuzz harness installs a function that throws or jumps back into the
// harness instead, so that "the run would end here" does not end the harness; it is called
// after the report is written and every unit is closed, and must not return (if it does, the
// process exits as usual). Passing nullptr restores the default. Production code never calls
// this.
using FailureExit = void (*)(int error);
void set_failure_exit_for_testing(FailureExit exit_function);

}  // namespace linex
