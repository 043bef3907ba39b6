#include "run/driver.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "files/error_numbers.h"
#include "files/failure.h"
#include "files/run_header_io.h"
#include "format/window.h"
#include "report/failure_report.h"
#include "report/output_targets.h"
#include "run/line_conversion.h"
#include "run/line_scan.h"
#include "run/run_state.h"
#include "run/window_search.h"
#include "system/stop_request.h"
#include "system/unit_name.h"

namespace linex {

namespace {

ConnectSettings line_list_settings() {
  ConnectSettings s;
  s.access = ConnectSettings::Access::kReadOnly;
  s.shared_lock = true;
  s.require_seekable = true;
  return s;
}

ConnectSettings line_file_settings(const UnitTable& units, LineFileLayout layout) {
  ConnectSettings s;
  s.position = ConnectSettings::Position::kEnd;
  s.line_file = layout;
  s.run_lock = true;
  s.distinct_from = {&units.line_list, &units.compact, &units.full};
  return s;
}

ConnectSettings header_settings(const UnitTable& units) {
  ConnectSettings s;
  s.run_lock = true;
  s.distinct_from = {&units.line_list, &units.compact, &units.full};
  s.position = ConnectSettings::Position::kStartTruncating;
  // The header is rewound and rewritten in place, which a pipe, socket or terminal cannot do; and
  // reading one could wait forever (the unit holds a FIFO open for writing too, so it never
  // reaches end-of-file). Such a file ends the run before anything is read or written.
  s.require_seekable = true;
  return s;
}

void connect_units(RunState& state) {
  UnitTable& units = state.units;
  units.line_list.connect(11, unit_file_name(11), line_list_settings());
  units.compact.connect(12, unit_file_name(12), line_file_settings(units, kCompactLayout));
  units.full.connect(14, unit_file_name(14), line_file_settings(units, kFullLayout));
  state.line_files.attach(units.compact, units.full, state.full_line);
  state.line_list.attach(units.line_list);
}

// Searches the window in the line list and scans it; returns ILAST, or -1 when the window lies
// below or above the list.
std::int32_t search_and_scan(RunState& state, const Window& window) {
  const std::int32_t iwl1 = state.line_list.read_iwl(1);
  if (window.iwlhi < iwl1) return -1;  // the window lies below the list

  const RecordCount count = count_records(state.line_list, state.console, iwl1);
  if (count.last_iwl < window.iwllo) return -1;  // the window lies above the list

  const std::int32_t found = find_first_record(state.line_list, state.console, count.nrecs, window.iwllo);
  // The search never reads record 1 and would start past it; a list that starts inside the
  // window is scanned from its first record.
  const std::int32_t ifirst = iwl1 >= window.iwllo ? 1 : found;
  state.console.print_first_line_summary(ifirst);
  ScanInputs in;
  in.ifirst = ifirst;
  in.nrecs = count.nrecs;
  in.iwlhi = window.iwlhi;
  in.constants = ConversionConstants{window.igrid0, state.header.ifvac(), state.header.ratiolg()};
  const std::int64_t stop =
      scan_lines(in, state.line_list, state.line_files, state.tablog, state.header);
  // Both line files are complete before anything reports on them or counts them.
  state.line_files.flush();
  return static_cast<std::int32_t>(stop - 1);  // stop <= NRECS + 1 <= 2^31
}

void run_sequence(RunState& state) {
  connect_units(state);
  state.units.header.connect(93, unit_file_name(93), header_settings(state.units));
  refuse_data_files_as_outputs(state.units);
  state.header = read_run_header(state.units.header);
  // Records past NLINES were left by a failed, stopped or killed run: appended behind them, this
  // run's lines would be counted as if they started where the header says.
  state.line_files.refuse_records_past(state.header.nlines());

  const Window window = compute_window(state.header.wlbeg(), state.header.wlend(), state.header.ratiolg());
  state.full_line.prepare();

  const std::int32_t ilast = search_and_scan(state, window);
  state.console.print_last_line_summary(ilast);
  state.console.print_count_summary(state.header.nlines());

  // The last moment a stop request is honoured: from here on the run completes.
  stop_if_requested();
  state.units.header.rewind();
  write_run_header(state.units.header, state.header);
  state.close_all();
}

// Ends a run that `raised` stopped: settles the line files, writes the report, closes every unit
// quietly, and returns the exit status.
int end_failed_run(RunState& state, const Failure& raised) {
  // Records still queued were appended before the failure was detected; a failure writing them
  // out is the earlier one, and the one to report.
  const std::optional<Failure> earlier = state.line_files.settle();
  const Failure& failure = earlier ? *earlier : raised;
  report_failure(failure, state.units);
  state.units.close_all_quietly();
  return failure.error;
}

// Ends a run that a stop request interrupted: the line files are settled as after a failure, the
// header is left as it was, and the process ends by the signal, without a report.
[[noreturn]] void end_stopped_run(RunState& state, int signal) {
  (void)state.line_files.settle();
  state.units.close_all_quietly();
  end_by_signal(signal);
}

// Ends a run that ran out of memory, as a failure of its own (41, no unit) after settling the
// line files as after any failure. What failed to be allocated has been released by then, so the
// report mostly finds the little memory it needs; when not, it falls back to its message line.
int end_out_of_memory(RunState& state) {
  try {
    return end_failed_run(state, failure_here(kErrOutOfMemory, 0, ""));
  } catch (const std::bad_alloc&) {
    try {
      (void)state.line_files.settle();  // idempotent: what it wrote out is not queued again
    } catch (const std::bad_alloc&) {
      // Its own failure could not be described; the files end on whole records regardless.
    }
    state.units.close_all_quietly();
    report_out_of_memory();
  }
  return kErrOutOfMemory;
}

struct RunStateRelease {
  void operator()(RunState* state) const {
    state->~RunState();
    std::free(state);
  }
};
using RunStatePointer = std::unique_ptr<RunState, RunStateRelease>;

// The run's state, allocated without zeroing: the write queues' buffers are large and a run
// touches only the pages its records fill. Null when memory is short, without throwing: that
// short, even an exception object may not be allocatable (the library's own non-throwing new
// throws and catches inside), and the run would end without a word.
RunStatePointer allocate_run_state() {
  static_assert(alignof(RunState) <= alignof(std::max_align_t));
  void* memory = std::malloc(sizeof(RunState));
  if (memory == nullptr) return nullptr;
  return RunStatePointer(::new (memory) RunState);
}

}  // namespace

int run() {
  const RunStatePointer state = allocate_run_state();
  if (state == nullptr) {
    report_out_of_memory();
    return kErrOutOfMemory;
  }
  try {
    run_sequence(*state);
    return 0;
  } catch (const StopRequested& stop) {
    end_stopped_run(*state, stop.signal);
  } catch (const Failure& raised) {
    // A transfer that a stop request cut short is no failure of its own.
    if (const int signal = stop_signal(); signal != 0) end_stopped_run(*state, signal);
    return end_failed_run(*state, raised);
  } catch (const std::bad_alloc&) {
    return end_out_of_memory(*state);
  }
}

}  // namespace linex
