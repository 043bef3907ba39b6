// The run sequence: the whole control flow of one run of the program.
#pragma once

namespace linex {

// Runs the program: connects the units, reads the header, searches, scans, prints the summary,
// rewrites the header and closes everything. Returns the exit status: 0 when the run completed,
// otherwise the error number of the failure that ended it, after its report has been written
// and every unit closed. This is the one place where a failure is caught. A stop request
// (SIGTERM, SIGINT, SIGHUP) before the header is rewritten ends the process by that signal
// instead, with the line files settled and the header as it was.
int run();

}  // namespace linex
