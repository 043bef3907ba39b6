// A request to stop the run: SIGTERM, SIGINT or SIGHUP, as a batch system sends at a job's time
// limit. The handler only notes the signal; the run looks at the note where it can stop cleanly
// (each record of the scan, each interrupted transfer, before the header is rewritten), settles
// its line files and then ends by that same signal.
#pragma once

#include "system/stop_flag.h"  // stop_signal(), the flag the handlers set

namespace linex {

// Thrown where the run notices a stop request.
struct StopRequested {
  int signal = 0;
};

// Installs the handlers of SIGTERM, SIGINT and SIGHUP, without SA_RESTART: a transfer blocked on
// a pipe returns EINTR and then sees the request instead of waiting on.
void install_stop_handlers();

// Throws StopRequested when a stop has been requested.
void stop_if_requested();

// Ends the process by `signal` with its default action, so the caller sees it terminated by that
// signal.
[[noreturn]] void end_by_signal(int signal);

}  // namespace linex
