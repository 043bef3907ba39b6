// Reading the run header from its unit and writing it back.
#pragma once

#include "files/unit.h"
#include "format/run_header.h"

namespace linex {

// The header held by the next record of `unit`: its read form, the first RunHeader::kReadSize
// payload bytes. Raises 24, 39 or 67 (see read_sequential_record).
RunHeader read_run_header(Unit& unit);

// Writes `header`'s written form as one record at `unit`'s position.
void write_run_header(Unit& unit, const RunHeader& header);

}  // namespace linex
