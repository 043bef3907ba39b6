// Locating the run's window in the sorted line list with a few single-record reads.
#pragma once

#include <cstdint>

#include "files/line_list.h"
#include "report/console.h"

namespace linex {

struct RecordCount {
  std::int32_t nrecs = 0;     // number of records
  std::int32_t last_iwl = 0;  // IWL of record nrecs
};

// Counts the records by bisection over record numbers 1..50,000,000 with silent probe reads
// (a list that reaches record 49,999,999 is counted from its size, up to 2147483647 records, 37
// beyond), then prints the start trace line (IWL1) and, after an ordinary read of record NRECS,
// the end trace line. Record 1 is known to exist.
RecordCount count_records(LineList& list, Console& console, std::int32_t iwl1);

// Bisection on IWL against IWLLO over records 1..NRECS, with a search trace line per read and a
// closing one; returns IFIRST, the record read last.
std::int32_t find_first_record(LineList& list, Console& console, std::int32_t nrecs, std::int32_t iwllo);

}  // namespace linex
