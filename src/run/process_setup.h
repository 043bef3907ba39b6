// The process set-up a run needs before it starts.
#pragma once

namespace linex {

// Flushes subnormal results to zero from here on; ignores SIGPIPE and SIGXFSZ, so that a write to
// a closed pipe or beyond the file size limit fails with an error the run reports (38) instead of
// killing the process; occupies a closed standard descriptor, so that no data file opened later
// lands on it; and notes SIGTERM, SIGINT and SIGHUP as requests to stop (stop_request.h).
void prepare_process();

}  // namespace linex
