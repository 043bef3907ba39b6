/*
 * Splits a stop into steps: the handler only stores the signal number, stop_if_requested() later
 * throws it from ordinary code, and end_by_signal() ends the process by a given signal.
 */
#include "system/stop_request.h"

#include <signal.h>

#include "system/posix_io.h"
#include "system/stop_flag.h"

namespace linex {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;  // no SA_RESTART
  for (int s : kStopSignals) (void)posix::set_signal_action(s, &action, nullptr);
}

void stop_if_requested() {
  if (const int signal = stop_signal(); signal != 0) throw StopRequested{signal};
}

// The default action must be in place before the raise, or note_stop_signal would just store the
// number and return; unblocking keeps the raised signal from staying pending.
void end_by_signal(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)posix::set_signal_action(signal, &default_action, nullptr);
  (void)posix::unblock_signal(signal);
  (void)posix::raise_signal(signal);
  // SIGTERM (15) gives 143.
  posix::exit_process(128 + signal);  // only if the signal did not end the process
}

}  // namespace linex
