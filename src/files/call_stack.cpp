#include "files/call_stack.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>

#include <csetjmp>
#include <csignal>

#include "system/posix_io.h"
#define LINEX_HAVE_BACKTRACE 1
#else
#define LINEX_HAVE_BACKTRACE 0
#endif

namespace linex {

#if LINEX_HAVE_BACKTRACE

namespace {

// Deep enough to fill a failure report's byte limit with frame lines.
constexpr int kMaxFrames = 256;

sigjmp_buf walk_fault_jump;

void on_walk_fault(int) { siglongjmp(walk_fault_jump, 1); }

// Fills `addresses` with the return addresses of the active frames, innermost first, and
// returns how many. Kept free of objects with destructors: it jumps back out of a faulting walk.
[[gnu::noinline]] int walk_stack(void** addresses, bool* faulted) {
  // Null entries mark the slots the walk has not reached, should it fault midway.
  for (int i = 0; i < kMaxFrames; ++i) addresses[i] = nullptr;

  // A fault while walking a damaged stack ends the walk instead of the process.
  struct sigaction guard {};
  guard.sa_handler = on_walk_fault;
  sigemptyset(&guard.sa_mask);
  guard.sa_flags = SA_NODEFER;
  struct sigaction old_segv {};
  struct sigaction old_bus {};
  (void)posix::set_signal_action(SIGSEGV, &guard, &old_segv);
  (void)posix::set_signal_action(SIGBUS, &guard, &old_bus);

  int count = 0;
  *faulted = false;
  if (sigsetjmp(walk_fault_jump, 1) == 0) {
    count = ::backtrace(addresses, kMaxFrames);
  } else {
    *faulted = true;
    while (count < kMaxFrames && addresses[count] != nullptr) ++count;
  }

  (void)posix::set_signal_action(SIGSEGV, &old_segv, nullptr);
  (void)posix::set_signal_action(SIGBUS, &old_bus, nullptr);
  return count;
}

}  // namespace

[[gnu::noinline]] CallStack capture_call_stack(int frames_to_skip) {
  // The frame of our caller is the one whose return address is ours. Found by address rather
  // than by counting, because a sanitizer's interceptor of backtrace() adds a frame of its own.
  void* const return_to_caller = __builtin_return_address(0);
  void* addresses[kMaxFrames];
  CallStack stack;
  const int count = walk_stack(addresses, &stack.walk_faulted);
  int caller = 2;  // past walk_stack() and this function, should the address not be found
  for (int i = 0; i < count; ++i) {
    if (addresses[i] == return_to_caller) {
      caller = i;
      break;
    }
  }
  for (int i = caller + (frames_to_skip > 0 ? frames_to_skip : 0); i < count; ++i) {
    stack.addresses.push_back(addresses[i]);
  }
  return stack;
}

#else

CallStack capture_call_stack(int) { return {}; }

#endif

}  // namespace linex
