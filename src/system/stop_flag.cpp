#include "system/stop_flag.h"

#include <csignal>

namespace linex {

namespace {

// The process's only global state. Written only by the stop handler; volatile sig_atomic_t is
// what a handler may write and the process read at any moment.
volatile std::sig_atomic_t g_stop_signal = 0;

}  // namespace

void note_stop_signal(int signal) noexcept { g_stop_signal = signal; }

int stop_signal() noexcept { return g_stop_signal; }

}  // namespace linex
