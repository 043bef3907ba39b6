// Everything one run owns, for the whole run: its units and console channels, the line list
// reader, the paired write queues of the line files, the run header and the full line area.
// Nothing is allocated per line, and nothing outlives the run.
#pragma once

#include "files/line_files.h"
#include "files/line_list.h"
#include "files/unit_table.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "format/value_tables.h"
#include "report/console.h"

namespace linex {

struct RunState {
  UnitTable units;
  Console console{units.default_output, units.unit6};
  LineList line_list;
  LineFiles line_files;
  RunHeader header;
  FullLineArea full_line;
  Tablog tablog;

  // The normal end of a run: writes out the line records still queued and closes every unit.
  // A failure of either raises error 28 on the unit concerned.
  void close_all();
};

}  // namespace linex
