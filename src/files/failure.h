// A failed file operation. The file layer raises it as an exception; it travels up to the run's
// single catch, which settles pending output, reports it and ends the run with its error number.
// Nothing between the raise and that catch handles it.
#pragma once

#include <cstdint>
#include <string>

#include "files/call_stack.h"

namespace linex {

struct Failure {
  int error = 0;          // error number; also the exit status
  std::int32_t unit = 0;  // unit number; -1 for the default output channel
  std::string file;       // full file name of the unit, as diagnostics show it
  int sys_errno = 0;      // operating-system error code of the failed call; 0 when none
  CallStack stack;        // where it was detected, innermost first
  bool damaged = false;   // a failed rewrite could not put the file's old content back
};

// The failure, with its stack starting at the function that calls failure_here(): the one that
// detected it.
Failure failure_here(int error, std::int32_t unit, std::string file, int sys_errno = 0);

// Throws the failure, with its stack starting at the function that calls raise_failure().
[[noreturn]] void raise_failure(int error, std::int32_t unit, std::string file, int sys_errno = 0);

}  // namespace linex
