// The wrapper's policy, against a table of raw calls that replays a script: short transfers
// continued at the right offsets, EINTR retried (a transfer's only while no stop is requested),
// the errors that end a transfer, and the calls that are never retried.
#include "system/posix_io.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "system/stop_request.h"

namespace linex::posix {
namespace {

// One raw call's outcome: bytes moved (> 0), 0, or -1 with `error`.
struct Step {
  // Both fields default to zero, so an empty Step reads as a call that succeeded with nothing to
  // report; replay_status falls back on exactly that.
  ssize_t returned = 0;
  // Read only when `returned` is negative; the steps with a count leave it at 0.
  int error = 0;
};

// One raw call as the wrapper made it: the bytes asked for, and the offset (-1: none).
struct Request {
  // Calls that move no bytes record an empty Request, so for them just the number of entries
  // carries information.
  std::size_t n = 0;
  // The plain read and write replays pass -1 too, which is why {10} in a table matches a write of
  // ten bytes without an offset.
  off_t offset = -1;
  bool operator==(const Request&) const = default;
};

// The replay state sits at namespace scope because the lambdas in the call table capture nothing.
std::vector<Step> g_script;
std::size_t g_next = 0;
std::vector<Request> g_requests;

// Logs the request before answering it, so calls that fail are counted as well.
ssize_t replay(std::size_t n, off_t offset) {
  g_requests.push_back({n, offset});
  // Once the script is used up, a call moves all it was asked to. A retry the test did not expect
  // therefore ends quickly and shows as an extra entry in g_requests.
  const Step step = g_next < g_script.size() ? g_script[g_next++] : Step{static_cast<ssize_t>(n), 0};
  if (step.returned < 0) errno = step.error;
  // The count is capped at the request, as a real transfer's is: a step of 7 against a request for
  // 4 returns 4.
  return step.returned < 0 ? -1 : std::min(step.returned, static_cast<ssize_t>(n));
}

// The counterpart of replay for calls that return a status or a descriptor; past the end of the
// script it reports 0, success.
int replay_status() {
  g_requests.push_back({});
  const Step step = g_next < g_script.size() ? g_script[g_next++] : Step{};
  if (step.returned < 0) errno = step.error;
  return static_cast<int>(step.returned);
}

// Loads the script, rewinds it and forgets earlier requests, so each case starts from nothing. The
// table begins as a copy of the system's own, which leaves the calls not replaced here real.
SystemCalls scripted(std::vector<Step> script) {
  g_script = std::move(script);
  g_next = 0;
  g_requests.clear();
  SystemCalls calls = operating_system_calls();
  calls.read = [](int, void*, std::size_t n) { return replay(n, -1); };
  calls.write = [](int, const void*, std::size_t n) { return replay(n, -1); };
  calls.pread = [](int, void*, std::size_t n, off_t offset) { return replay(n, offset); };
  calls.pwrite = [](int, const void*, std::size_t n, off_t offset) { return replay(n, offset); };
  calls.open = [](const char*, int, mode_t) { return replay_status(); };
  calls.close = [](int) { return replay_status(); };
  calls.dup2 = [](int, int) { return replay_status(); };
  return calls;
}

constexpr Step kInterrupted{-1, EINTR};

// Each case transfers ten bytes and compares result, error and the exact sequence of requests. In
// the pwrite case 3 bytes move first, so the next request is 7 bytes at 103; the EINTR repeats
// that same request, and the last 7 bytes bring the total to 10.
TEST(PosixIo, TransfersContinueUntilDoneOrStopped) {
  enum class Call { kRead, kWrite, kPread, kPwrite };
  const struct {
    const char* what;
    Call call;
    std::vector<Step> script;
    Result expected;
    std::vector<Request> requests;
  } cases[] = {
      {"short writes continued", Call::kWrite, {{3, 0}, {4, 0}, {3, 0}}, {10, 0}, {{10}, {7}, {3}}},
      {"EINTR retried", Call::kWrite, {kInterrupted, {10, 0}}, {10, 0}, {{10}, {10}}},
      {"ENOSPC after part of the bytes", Call::kWrite, {{4, 0}, {-1, ENOSPC}}, {4, ENOSPC}, {{10}, {6}}},
      {"a write that takes nothing is EIO", Call::kWrite, {{4, 0}, {0, 0}}, {4, EIO}, {{10}, {6}}},
      {"a read stops at the end of the file", Call::kRead, {{4, 0}, {0, 0}}, {4, 0}, {{10}, {6}}},
      {"a failed read", Call::kRead, {kInterrupted, {-1, EIO}}, {0, EIO}, {{10}, {10}}},
      {"pwrite continues after the bytes moved", Call::kPwrite, {{3, 0}, kInterrupted, {7, 0}}, {10, 0},
       {{10, 100}, {7, 103}, {7, 103}}},
      {"pread continues after the bytes moved", Call::kPread, {{6, 0}, {0, 0}}, {6, 0}, {{10, 100}, {4, 106}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructed inside the loop so that the script is in place before the transfer and the
    // previous table returns at the end of each case.
    const ReplacedSystemCalls replaced(scripted(c.script));
    unsigned char buf[10] = {};
    Result r;
    switch (c.call) {
      // Descriptor 3 is just a number here: the replaced calls ignore both it and the buffer.
      case Call::kRead: r = read_full(3, buf, sizeof buf); break;
      case Call::kWrite: r = write_full(3, buf, sizeof buf); break;
      case Call::kPread: r = pread_full(3, buf, sizeof buf, 100); break;
      case Call::kPwrite: r = pwrite_full(3, buf, sizeof buf, 100); break;
    }
    // Count and error are checked separately because a transfer can report both: ENOSPC after 4
    // bytes gives {4, ENOSPC}.
    EXPECT_EQ(r.value, c.expected.value);
    EXPECT_EQ(r.error, c.expected.error);
    EXPECT_EQ(g_requests, c.requests);
  }
}

// Covers the calls that return a status. The dup2 script ends in 2, the target descriptor, yet the
// expected value is 0: duplicate_onto reports plain success. An interrupted close_fd likewise
// counts as success after one call.
TEST(PosixIo, WhichCallsAreRetried) {
  const struct {
    const char* what;
    Result (*call)();
    std::vector<Step> script;
    Result expected;
    std::size_t calls;
  } cases[] = {
      {"open retried on EINTR", [] { return open_file("x", 0, 0); }, {kInterrupted, {7, 0}}, {7, 0}, 2},
      {"open fails", [] { return open_file("x", 0, 0); }, {{-1, ENOENT}}, {-1, ENOENT}, 1},
      {"close is not retried; EINTR released it", [] { return close_fd(7); }, {kInterrupted}, {0, 0}, 1},
      {"close fails", [] { return close_fd(7); }, {{-1, EBADF}}, {-1, EBADF}, 1},
      {"dup2 retried on EINTR and EBUSY", [] { return duplicate_onto(7, 2); },
       {kInterrupted, {-1, EBUSY}, {2, 0}}, {0, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplacedSystemCalls replaced(scripted(c.script));
    const Result r = c.call();
    EXPECT_EQ(r.value, c.expected.value);
    EXPECT_EQ(r.error, c.expected.error);
    // The number of entries is the number of raw calls: 3 for dup2 means two retries, 1 for close
    // means none.
    EXPECT_EQ(g_requests.size(), c.calls);
  }
}

// The inner block bounds the replacement's lifetime; the check after it compares with the system's
// own getpid, bypassing the wrapper.
TEST(PosixIo, ReplacedCallsArePutBack) {
  {
    SystemCalls calls = operating_system_calls();
    calls.getpid = [] { return pid_t{42}; };
    const ReplacedSystemCalls replaced(calls);
    EXPECT_EQ(process_id(), 42);
  }
  EXPECT_EQ(process_id(), ::getpid());
}

// A transfer blocked on a pipe returns EINTR when a stop signal arrives; the run must then see
// the request instead of waiting on. The stop request is process-wide, so this runs in a child.
TEST(PosixIo, TransferInterruptedAfterAStopRequestEnds) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it neither returns into the test runner nor runs the exit
  // handlers inherited from the parent; its verdict travels in the exit status.
  if (pid == 0) {
    // Must come before the raise: SIGTERM's default action would end the child before it tested
    // anything.
    install_stop_handlers();
    std::raise(SIGTERM);
    // One interruption is all the script holds. If the write were retried, the used-up script
    // would let all 10 bytes through, and the value and request count checked below would differ.
    const ReplacedSystemCalls replaced(scripted({kInterrupted}));
    unsigned char buf[10] = {};
    const Result r = write_full(3, buf, sizeof buf);
    ::_exit(stop_signal() == SIGTERM && r.value == 0 && r.error == EINTR && g_requests.size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails on
  // the first half of the condition.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace linex::posix
