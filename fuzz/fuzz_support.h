// What the libFuzzer harnesses share: how a harness learns that the run would have ended in a
// failure report, and how it stops on a broken guarantee.
#pragma once

#include <cstdio>

#include "report/failure_report.h"

namespace linex::fuzzing {

// Thrown by the failure exit the in-process harnesses install: the run would end here with
// `error` as its exit status.
struct RunEnded {
  int error = 0;
};

[[noreturn]] inline void throw_run_ended(int error) { throw RunEnded{error}; }

// Makes report_failure() throw RunEnded instead of exiting, with a report that goes nowhere and
// has no traceback (keeps the harness fast and its output readable).
void install_throwing_failure_exit();

// Reports a broken guarantee and stops the fuzzer with a crash it records.
[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "guarantee broken: %s\n", what);
  __builtin_trap();
}

inline void check(bool holds, const char* what) {
  if (!holds) violated(what);
}

}  // namespace linex::fuzzing
