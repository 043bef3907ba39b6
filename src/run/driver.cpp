#include "run/driver.h"

#include <cmath>

#include "files/line_list.h"
#include "files/line_records.h"
#include "files/run_header.h"
#include "files/sequential_record.h"
#include "files/unit_name.h"
#include "files/unit_table.h"
#include "report/console.h"
#include "run/line_conversion.h"
#include "run/line_scan.h"
#include "run/numeric.h"
#include "run/value_tables.h"
#include "run/window_search.h"

namespace linex {

namespace {

// Run-long storage: the value table and the record areas live for the whole run and nothing is
// allocated per line.
Tablog g_tablog;
RunHeader g_header;
FullLineArea g_full_line;
LineList g_line_list;

ConnectSettings line_list_settings() {
  ConnectSettings s;
  s.access = ConnectSettings::Access::kReadOnly;
  s.shared_lock = true;
  s.require_seekable = true;
  return s;
}

ConnectSettings line_file_settings() {
  ConnectSettings s;
  s.position = ConnectSettings::Position::kEnd;
  return s;
}

ConnectSettings header_settings() {
  ConnectSettings s;
  s.position = ConnectSettings::Position::kStartTruncating;
  // The header is rewound and rewritten in place, which a pipe, socket or terminal cannot do; and
  // reading one could wait forever (the unit holds a FIFO open for writing too, so it never
  // reaches end-of-file). Such a file ends the run before anything is read or written.
  s.require_seekable = true;
  return s;
}

}  // namespace

Window compute_window(double wlbeg, double wlend, double ratiolg) {
  Window w;
  w.igrid0 = to_int32(std::log(wlbeg) / ratiolg);
  const double first_point = std::exp(static_cast<double>(w.igrid0) * ratiolg);
  if (wlbeg > first_point) w.igrid0 = wrapping_add32(w.igrid0, 1);
  w.iwllo = to_int32(std::log(wlbeg - 1.0) / kWlstep + 0.5);
  w.iwlhi = to_int32(std::log(wlend + 1.0) / kWlstep + 0.5);
  return w;
}

void run() {
  g_tablog.fill();

  UnitTable& units = unit_table();
  units.line_list.connect(11, unit_file_name(11), line_list_settings());
  units.compact.connect(12, unit_file_name(12), line_file_settings());
  units.full.connect(14, unit_file_name(14), line_file_settings());
  units.line_files.attach(units.compact, units.full);
  g_line_list.attach(units.line_list);

  // The first read of unit 93 connects it.
  units.header.connect(93, unit_file_name(93), header_settings());
  read_sequential_record(units.header, g_header.read_form(), RunHeader::kReadSize);

  const Window window = compute_window(g_header.wlbeg(), g_header.wlend(), g_header.ratiolg());
  g_full_line.prepare();

  const std::int32_t iwl1 = g_line_list.read_iwl(1);
  std::int32_t ilast = -1;
  if (!(window.iwlhi < iwl1)) {  // otherwise the window lies below the list
    const RecordCount count = count_records(g_line_list, iwl1);
    if (!(count.last_iwl < window.iwllo)) {  // otherwise the window lies above the list
      const std::int32_t ifirst = find_first_record(g_line_list, count.nrecs, window.iwllo);
      print_first_line_summary(ifirst);
      ScanInputs in;
      in.ifirst = ifirst;
      in.nrecs = count.nrecs;
      in.iwlhi = window.iwlhi;
      in.constants = ConversionConstants{window.igrid0, g_header.ifvac(), g_header.ratiolg()};
      const std::int32_t stop = scan_lines(in, g_line_list, units.line_files, g_tablog, g_full_line, g_header);
      // Both line files are complete before anything reports on them or counts them.
      units.line_files.flush();
      ilast = stop - 1;
    }
  }

  print_last_line_summary(ilast);
  print_count_summary(g_header.nlines());

  units.header.rewind();
  const auto& written = g_header.written_form();
  write_sequential_record(units.header, written.data(), written.size());

  close_all_units();
}

}  // namespace linex
