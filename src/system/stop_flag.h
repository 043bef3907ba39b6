// The one process-wide flag: the number of the signal that asked the process to stop, or 0. It
// sits below both of its users: the system-call wrappers (posix_io.h), which stop retrying an
// interrupted transfer once it is set, and the stop request (stop_request.h), whose handler sets
// it.
#pragma once

namespace linex {

// Notes `signal` as the stop request. Async-signal-safe: the stop handler's only action.
void note_stop_signal(int signal) noexcept;

// The signal that asked the process to stop, or 0.
int stop_signal() noexcept;

}  // namespace linex
