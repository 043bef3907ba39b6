#include "files/stop_request.h"

#include <signal.h>

#include <csignal>

#include "files/posix_io.h"

namespace linex {

namespace {

// The process's only global state: the number of the signal that asked the run to stop, or 0.
// Written only by the handler; volatile sig_atomic_t is what a handler may write and the run
// read at any moment.
volatile std::sig_atomic_t g_stop_signal = 0;

void note_stop_request(int signal) { g_stop_signal = signal; }

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = note_stop_request;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;  // no SA_RESTART
  for (int s : kStopSignals) (void)posix::set_signal_action(s, &action, nullptr);
}

int stop_signal() { return g_stop_signal; }

void stop_if_requested() {
  if (const int signal = g_stop_signal; signal != 0) throw StopRequested{signal};
}

void end_by_signal(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)posix::set_signal_action(signal, &default_action, nullptr);
  (void)posix::unblock_signal(signal);
  (void)posix::raise_signal(signal);
  posix::exit_process(128 + signal);  // only if the signal did not end the process
}

}  // namespace linex
