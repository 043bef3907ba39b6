// The run's connected units: the one piece of global state, because the failure report must be
// able to settle and close everything from wherever a failure happens.
#pragma once

#include <optional>

#include "files/line_files.h"
#include "files/unit.h"
#include "report/failure_report.h"

namespace linex {

struct UnitTable {
  Unit line_list;       // unit 11
  Unit compact;         // unit 12
  Unit full;            // unit 14
  Unit header;          // unit 93
  Unit default_output;  // console channel shown as unit -1
  Unit unit6;           // console channel unit 6
  LineFiles line_files; // appends to units 12 and 14
};

// The process's unit table, in static storage.
UnitTable& unit_table();

// Writes out every pending appended record of the line files so that they look as an unbuffered
// run would have left them. Never reports: returns the failure of that write-out, if any, which
// precedes in time any failure detected after the records were queued.
std::optional<Failure> settle_pending_output();

// Closes every connected unit and console channel at the normal end of a run. A failure (error
// 28) is reported through report_failure().
void close_all_units();

// Closes everything without reporting; used by the failure report itself.
void close_all_units_quietly();

}  // namespace linex
