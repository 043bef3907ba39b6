// The files the console channels and the failure report write, held apart from the run's data
// files: a channel or a report written into the line list, a line file or the run header would
// destroy what the run only reads or appends to.
#pragma once

#include "files/unit_table.h"

namespace linex {

// Refuses, as a second data unit on one file is refused (31), a console channel (FOR_PRINT,
// unit -1; FORT6, unit 6) or failure report file (FORT0, unit 0) whose variable names one of the
// run's four data files, directly or through a hard or symbolic link. Only looks: the channels
// are still connected at their first line, so a run that is not refused writes what it would
// have written. A name that does not resolve, or a file that does not exist or is not a regular
// file, is left to the channel's connect or the report to deal with. Called once all four data
// units are connected, before anything is read from the header or written anywhere.
void refuse_data_files_as_outputs(const UnitTable& units);

}  // namespace linex
