#include "linex-util/run_files/temporary_files.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>

#include "system/posix_io.h"
#include "system/stop_request.h"

namespace linex::util {

namespace {

// The names, as lock-free atomic pointers: a signal handler may read them at any moment. Init
// writes three files at once, pack and plot one; a few more slots cost nothing.
constexpr std::size_t kSlots = 16;
std::array<std::atomic<const char*>, kSlots> g_temporaries{};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::terminate_handler g_default_terminate = nullptr;

void remove_then_end(int signal) {
  remove_registered_temporary_files();
  end_by_signal(signal);
}

// An abort by std::terminate (an exception that cannot even be allocated, when memory is that
// short) removes the temporary files too before the default handler ends the process.
[[noreturn]] void remove_then_terminate() {
  remove_registered_temporary_files();
  g_default_terminate();
  std::abort();
}

}  // namespace

void remove_temporary_files_on_stop_signals() {
  struct sigaction action {};
  action.sa_handler = remove_then_end;
  sigemptyset(&action.sa_mask);
  for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;
  for (const int s : kStopSignals) {
    struct sigaction old {};
    if (!posix::set_signal_action(s, nullptr, &old).ok() || old.sa_handler == SIG_IGN) continue;
    (void)posix::set_signal_action(s, &action, nullptr);
  }
  g_default_terminate = std::set_terminate(remove_then_terminate);
}

bool register_temporary_file(const char* path) {
  for (auto& slot : g_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return true;
  }
  return false;
}

void unregister_temporary_file(const char* path) {
  for (auto& slot : g_temporaries) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

void remove_registered_temporary_files() {
  for (auto& slot : g_temporaries) {
    if (const char* path = slot.exchange(nullptr); path != nullptr) (void)posix::remove_file(path);
  }
}

}  // namespace linex::util
