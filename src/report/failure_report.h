// The report that ends a failed run.
#pragma once

#include "files/failure.h"

namespace linex {

// Writes the report of `failure`: the system error line (when the failure carries a system
// error) to standard error as the process started with it, then, after FORT0 has redirected
// standard error, the message line and the traceback block to the diagnostic log file and to
// standard error, as the report switches say. Output errors are ignored: there is nowhere left
// to report them. Closing the units and ending the process are the caller's.
void report_failure(const Failure& failure);

}  // namespace linex
