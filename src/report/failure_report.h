// The report that ends a failed run.
#pragma once

#include "files/failure.h"
#include "files/unit_table.h"

namespace linex {

// Writes the report of `failure`: the system error line (when the failure carries a system
// error) to standard error as the process started with it, then, after FORT0 has redirected
// standard error, the message line and the traceback block to the diagnostic log file and to
// standard error, as the report switches say. Output errors are ignored: there is nowhere left
// to report them. A FORT0 or diagnostic log file that is one of the data files of `units` is
// passed over as one that cannot be opened: a report appended there would destroy it. Closing
// the units and ending the process are the caller's.
// When memory runs out while the report is made, it falls back to the message line alone, and
// failing that to report_out_of_memory()'s line.
void report_failure(const Failure& failure, const UnitTable& units);

// Writes "forrtl: severe (41): insufficient virtual memory" to standard error, allocating
// nothing: the report of a run that ran out of memory and has none left to describe it.
void report_out_of_memory();

}  // namespace linex
