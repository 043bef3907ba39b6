/*
 * Forks a child that calls run() under a table of system calls that misbehave by plan, while the
 * parent waits and gathers the outcome. The child moves into the run directory, redirects its
 * output, stores the plan in the globals below and only then installs the table, whose functions
 * read those globals as they are called. The parent's copies of the globals stay untouched, so the
 * count of planned calls comes back through a shared page and the output through files in a second
 * directory.
 */
#include "support/in_process_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "run/driver.h"
#include "run/process_setup.h"
#include "system/posix_io.h"

namespace linex::testing {

namespace {

constexpr unsigned kDeadlineSeconds = 60;

// The run's environment variables that would change what it opens or how it reports.
constexpr const char* kRunVariables[] = {"FORT0", "FORT6", "FORT11", "FORT12", "FORT14", "FORT93", "FOR_PRINT",
                                         "FOR_DIAGNOSTIC_LOG_FILE", "FOR_DISABLE_DIAGNOSTIC_DISPLAY",
                                         "FOR_DISABLE_STACK_TRACE"};

// The plan and its progress, in the child only.
FaultPlan g_plan;
// The target is known by device and inode, since the intercepted transfers see a descriptor and
// not a name.
bool g_has_target = false;
dev_t g_target_device = 0;
ino_t g_target_inode = 0;
int g_planned_calls = 0;
bool g_failed = false;
bool g_interrupted = false;  // the last retried call was interrupted; its retry goes through

const posix::SystemCalls& real() { return posix::operating_system_calls(); }

// Every other retried call fails with EINTR: the first of each pair, which the wrapper repeats.
bool interrupt_now() {
  if (!g_plan.interrupt_every_call) return false;
  g_interrupted = !g_interrupted;
  if (g_interrupted) errno = EINTR;
  return g_interrupted;
}

// Asks the real fstat, so the check is neither interrupted itself nor flips g_interrupted.
bool on_target(int fd) {
  if (!g_has_target) return false;
  struct stat st {};
  return real().fstat(fd, &st) == 0 && st.st_dev == g_target_device && st.st_ino == g_target_inode;
}

// One read or write of `n` bytes: interrupted, failed, cut short or passed on to `move`.
template <typename Move>
ssize_t transfer(FaultPlan::Call call, int fd, std::size_t n, Move move) {
  // An interrupted call returns before the count below, so nth counts the retry and not the
  // interruption.
  if (interrupt_now()) return -1;
  if (g_plan.most_bytes_per_transfer > 0) n = std::min(n, g_plan.most_bytes_per_transfer);
  const FaultPlan::Failure& f = g_plan.failure;
  if (f.call == call && on_target(fd)) {
    const int k = ++g_planned_calls;
    // With nth 3 and bytes_first 0, call 3 fails. With bytes_first 10, call 3 moves at most 10
    // bytes and call 4 fails. If lasting is set, g_failed then fails the later calls too; without
    // it the next one goes through.
    const bool fails = f.nth > 0 && ((f.bytes_first == 0 && k == f.nth) || (f.bytes_first > 0 && k == f.nth + 1) ||
                                     (f.lasting && g_failed));
    if (fails) {
      g_failed = true;
      errno = f.error;
      return -1;
    }
    if (f.nth > 0 && k == f.nth) n = std::min(n, f.bytes_first);
  }
  return move(n);
}

posix::SystemCalls faulty_calls() {
  posix::SystemCalls calls = real();
  calls.read = [](int fd, void* buf, std::size_t n) {
    return transfer(FaultPlan::Call::kRead, fd, n, [&](std::size_t m) { return real().read(fd, buf, m); });
  };
  calls.pread = [](int fd, void* buf, std::size_t n, off_t offset) {
    return transfer(FaultPlan::Call::kRead, fd, n, [&](std::size_t m) { return real().pread(fd, buf, m, offset); });
  };
  calls.write = [](int fd, const void* buf, std::size_t n) {
    return transfer(FaultPlan::Call::kWrite, fd, n, [&](std::size_t m) { return real().write(fd, buf, m); });
  };
  calls.pwrite = [](int fd, const void* buf, std::size_t n, off_t offset) {
    return transfer(FaultPlan::Call::kWrite, fd, n, [&](std::size_t m) { return real().pwrite(fd, buf, m, offset); });
  };
  calls.open = [](const char* path, int flags, mode_t mode) { return interrupt_now() ? -1 : real().open(path, flags, mode); };
  calls.ftruncate = [](int fd, off_t length) { return interrupt_now() ? -1 : real().ftruncate(fd, length); };
  calls.fsync = [](int fd) { return interrupt_now() ? -1 : real().fsync(fd); };
  calls.fcntl_lock = [](int fd, int command, struct flock* lock) {
    return interrupt_now() ? -1 : real().fcntl_lock(fd, command, lock);
  };
  calls.fstat = [](int fd, struct stat* st) { return interrupt_now() ? -1 : real().fstat(fd, st); };
  calls.stat = [](const char* path, struct stat* st) { return interrupt_now() ? -1 : real().stat(path, st); };
  calls.lstat = [](const char* path, struct stat* st) { return interrupt_now() ? -1 : real().lstat(path, st); };
  calls.dup2 = [](int fd, int target) { return interrupt_now() ? -1 : real().dup2(fd, target); };
  // The descriptor is released before EINTR is reported, and g_interrupted is left alone, so the
  // fail-then-retry pairs of the other calls stay in step.
  calls.close = [](int fd) {
    const int closed = real().close(fd);
    if (closed != 0 || !g_plan.interrupt_every_call) return closed;
    errno = EINTR;
    return -1;
  };
  return calls;
}

[[noreturn]] void run_child(const RunDir& dir, const std::string& console_dir, const FaultPlan& plan, int* shared) {
  // Comes before the stat of plan.failure.file below, which resolves a relative name against the
  // run directory. The statuses 250 to 252 mark a setup that failed before the run began.
  if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
  const int out = ::open((console_dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open((console_dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(251);
  ::close(out);
  ::close(err);
  for (const char* name : kRunVariables) ::unsetenv(name);
  // An ignored SIGALRM would be inherited through fork, and the alarm would then end nothing.
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(kDeadlineSeconds);

  g_plan = plan;
  if (!plan.failure.file.empty()) {
    struct stat st {};
    // The file must exist before the run starts, as its identity is taken here.
    if (::stat(plan.failure.file.c_str(), &st) != 0) ::_exit(252);
    g_has_target = true;
    g_target_device = st.st_dev;
    g_target_inode = st.st_ino;
  }
  const posix::ReplacedSystemCalls replaced(faulty_calls());
  prepare_process();
  // The count is stored only once run() returns, so a child ended by a signal leaves the 0 set by
  // the parent.
  const int status = run();
  *shared = g_planned_calls;
  ::_exit(status);  // the parent sees it modulo 256, as a shell would
}

}  // namespace

InProcessRun run_in_process(const RunDir& dir, const FaultPlan& plan) {
  const RunDir console;
  void* mapped = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
  int* shared = static_cast<int*>(mapped);
  *shared = 0;
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) run_child(dir, console.path(), plan, shared);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  InProcessRun r;
  // Just one of the two holds for an ended child, so the other field keeps its default.
  if (WIFEXITED(status)) r.result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.result.signal = WTERMSIG(status);
  r.result.out = text_of(console.read("stdout"));
  r.result.err = text_of(console.read("stderr"));
  r.planned_calls = *shared;
  ::munmap(mapped, sizeof(int));

  std::map<std::string, std::string> sanitizer_env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) sanitizer_env[name] = value;
  }
  expect_no_sanitizer_report(r.result, sanitizer_exit_status(sanitizer_env));
  return r;
}

}  // namespace linex::testing
