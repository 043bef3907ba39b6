/*
 * Sets or clears four environment variables for the whole process, then installs throw_run_ended
 * as the failure exit.
 */
#include "fuzz_support.h"

#include <cstdlib>

#include "report/report_switches.h"

namespace linex::fuzzing {

// The final 1 makes setenv replace inherited values.
void install_throwing_failure_exit() {
  ::setenv(kDisableDiagnosticDisplayVar, "1", 1);
  ::setenv(kDisableStackTraceVar, "1", 1);
  ::unsetenv(kStandardErrorFileVar);
  ::unsetenv(kDiagnosticLogFileVar);
  set_failure_exit_for_testing(throw_run_ended);
}

}  // namespace linex::fuzzing
