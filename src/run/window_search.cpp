#include "run/window_search.h"

#include <algorithm>


namespace linex {

namespace {
// The record count search probes record numbers below this ceiling, never the ceiling itself.
constexpr std::int32_t kProbeCeiling = 50'000'000;
}  // namespace

RecordCount count_records(LineList& list, Console& console, std::int32_t iwl1) {
  // Neither bound is ever read: record 1 exists, and record 50,000,000 is the search's ceiling.
  std::int32_t lo = 1;
  std::int32_t hi = kProbeCeiling;
  std::int32_t probe_iwl = 0;
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;  // at most 99,999,999 before halving: no overflow
    if (list.status_read_iwl(mid, &probe_iwl) == 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  RecordCount count;
  count.nrecs = lo;
  // The probes cannot tell a list of 49,999,999 records from a longer one; its size can.
  if (count.nrecs == kProbeCeiling - 1) count.nrecs = std::max(count.nrecs, list.records_by_size());
  console.print_start_trace(iwl1);
  count.last_iwl = list.read_iwl(count.nrecs);
  console.print_end_trace(count.nrecs, count.last_iwl);
  return count;
}

std::int32_t find_first_record(LineList& list, Console& console, std::int32_t nrecs, std::int32_t iwllo) {
  std::int32_t lo = 1;
  std::int32_t hi = nrecs;
  std::int32_t mid = 0;
  for (;;) {
    mid = lo + (hi - lo) / 2;  // equals (lo + hi) div 2 for 1 <= lo <= hi
    console.print_search_trace(lo, mid, hi);
    if (list.read_iwl(mid) < iwllo) {
      lo = mid;
      if (hi - mid <= 1) break;
    } else {
      hi = mid;
      if (mid - lo <= 1) break;
    }
  }
  console.print_search_trace(lo, hi, mid);
  return mid;
}

}  // namespace linex
