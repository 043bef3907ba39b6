/*
 * Turns raw system calls into Result values, reaching them through the function table g_calls, the
 * one piece of mutable state here. Calls that report failure as -1 with errno pass through
 * outcome(), either directly, inside retried_on_interrupt() for a whole call that can be repeated,
 * or after close and dup2 handling of their own. Full-length transfers go through repeat_until()
 * instead, which keeps the partial byte count next to the error. Calls that return the error code
 * itself, such as posix_spawn and pthread_sigmask, are converted by hand. Starting a process first
 * collects its set-up in SpawnSetup, then makes one spawn call.
 */
#include "system/posix_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/stop_flag.h"

namespace linex::posix {

namespace {

// The operating system's calls, each behind a lambda of the entry's exact type: the system's
// declarations differ in variable arguments (open, fcntl) and exception specifications.
constexpr SystemCalls kOperatingSystem{
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int fd) { return ::close(fd); },
    [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); },
    [](int fd, void* buf, std::size_t n, off_t offset) { return ::pread(fd, buf, n, offset); },
    [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
    [](int fd, const void* buf, std::size_t n, off_t offset) { return ::pwrite(fd, buf, n, offset); },
    [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd) { return ::fsync(fd); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd, int command, int flags) { return ::fcntl(fd, command, flags); },
    [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
    [](int fd, struct stat* st) { return ::fstat(fd, st); },
    [](const char* path, struct stat* st) { return ::stat(path, st); },
    [](const char* path, struct stat* st) { return ::lstat(path, st); },
    [](int fd, int target) { return ::dup2(fd, target); },
    [](int fd) { return ::isatty(fd); },
    [](int fd, char* buf, std::size_t n) { return ::ttyname_r(fd, buf, n); },
    [](char* buf, std::size_t n) { return ::getcwd(buf, n); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    []() { return ::getpid(); },
    [](int signal, const struct sigaction* action, struct sigaction* old) { return ::sigaction(signal, action, old); },
    [](int how, const sigset_t* set, sigset_t* old) { return ::sigprocmask(how, set, old); },
    [](int signal) { return ::raise(signal); },
    [](int status) { ::_exit(status); },
    [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
    [](const char* path) { return ::rmdir(path); },
    [](const char* target, const char* path) { return ::symlink(target, path); },
    [](const char* path, char* buf, std::size_t n) { return ::readlink(path, buf, n); },
    [](const char* path, int mode) { return ::access(path, mode); },
    [](const char* path, std::vector<std::string>* names) {
      DIR* dir = ::opendir(path);
      if (dir == nullptr) return -1;
      // Cleared only once the directory is open, so a failed opendir leaves the caller's names as
      // they were.
      names->clear();
      for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is reset in each round because the calls made since the last reset may have left a
        // value in it.
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        // Copied before the next readdir, which may overwrite the entry's storage.
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
      }
      // Taken before closedir, which can change errno itself; the value is put back afterwards for
      // outcome() to read. After a read error the names gathered so far stay in the vector.
      const int error = errno;
      ::closedir(dir);
      errno = error;
      return error == 0 ? 0 : -1;
    },
    [](int fd) { return ::syncfs(fd); },
    [](int fds[2], int flags) { return ::pipe2(fds, flags); },
    [](pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
       char* const argv[], char* const envp[]) { return ::posix_spawn(pid, path, actions, attr, argv, envp); },
    [](pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
       char* const argv[], char* const envp[]) { return ::posix_spawnp(pid, file, actions, attr, argv, envp); },
    [](pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); },
    [](pid_t pid, int signal) { return ::kill(pid, signal); },
    [](int how, const sigset_t* set, sigset_t* old) { return ::pthread_sigmask(how, set, old); },
    [](const sigset_t* set, siginfo_t* info, const struct timespec* timeout) {
      return ::sigtimedwait(set, info, timeout);
    },
    [](struct pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); },
    []() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L); },
};

// The table in use. Constant-initialised, so it is in place before any static constructor runs.
constinit SystemCalls g_calls = kOperatingSystem;

// The one place errno becomes a Result: a raw call's return value, -1 with errno on failure.
Result outcome(std::int64_t returned) {
  // errno means something only after a failure, so it is left unread for a return value of 0 or
  // more. No other call may come between the raw call and this one, or its errno could be reported
  // instead.
  if (returned < 0) return {-1, errno};
  return {returned, 0};
}

// Makes `call` again while it fails with EINTR.
template <typename Call>
Result retried_on_interrupt(Call call) {
  // There is no limit on the attempts and no look at the stop request, so this suits calls that
  // have no partial effect to account for. A call that fails with another error ends the loop at
  // once.
  for (;;) {
    const std::int64_t returned = call();
    if (returned >= 0 || errno != EINTR) return outcome(returned);
  }
}

// Repeats `move(done)`, one read(2)- or write(2)-like call for the bytes after the first `done`,
// until `n` bytes have moved or an error other than EINTR stops it (EINTR too once a stop has been
// requested). A call that moves nothing is the end of the file for a read, and EIO for a write: a
// regular file never accepts zero bytes of a non-empty write.
enum class Direction { kRead, kWrite };
// For n = 10, moves of 4 bytes, then EINTR, then 6 bytes call `move` with done = 0, 4 and 4 and
// give {10, 0}. A write of 4 bytes followed by ENOSPC gives {4, ENOSPC}: the value stays the byte
// count and does not become -1. With n = 0 no call is made and the result is {0, 0}.
template <typename Move>
Result repeat_until(std::size_t n, Direction direction, Move move) {
  std::size_t done = 0;
  int error = 0;
  while (done < n) {
    const ssize_t moved = move(done);
    if (moved > 0) {
      done += static_cast<std::size_t>(moved);
    } else if (moved == 0) {
      // A read leaves `error` at 0 here, so its caller recognises the end of the file by a count
      // below n.
      if (direction == Direction::kWrite) error = EIO;
      break;
    } else if (errno != EINTR || stop_signal() != 0) {
      error = errno;
      break;
    }
  }
  return {static_cast<std::int64_t>(done), error};
}

// The positioned calls do not move the file position, so each continuation has to pass its own
// advanced offset: a transfer at 4096 that has moved 100 bytes goes on at 4196.
off_t at_offset(std::int64_t offset, std::size_t done) {
  return static_cast<off_t>(offset + static_cast<std::int64_t>(done));
}

}  // namespace

// Gives the constant table and not g_calls, so a replacement entry that forwards through it
// reaches the operating system instead of calling itself.
const SystemCalls& operating_system_calls() { return kOperatingSystem; }

// The old table is saved in the initialiser, before the body overwrites it. Both are copies, so
// `calls` need not outlive the constructor.
ReplacedSystemCalls::ReplacedSystemCalls(const SystemCalls& calls) : replaced_(g_calls) { g_calls = calls; }

// Nested replacements must end in reverse order of their creation; otherwise an older table would
// be put back over one still meant to be in use.
ReplacedSystemCalls::~ReplacedSystemCalls() { g_calls = replaced_; }

Result open_file(const char* path, int flags, mode_t mode) {
  return retried_on_interrupt([&] { return g_calls.open(path, flags, mode); });
}

Result close_fd(int fd) {
  const Result r = outcome(g_calls.close(fd));
  // Any other error, such as EIO, is still passed on with its value of -1.
  return r.error == EINTR ? Result{} : r;
}

Result pread_full(int fd, void* buf, std::size_t n, std::int64_t offset) {
  auto* p = static_cast<unsigned char*>(buf);
  return repeat_until(n, Direction::kRead,
                      [&](std::size_t done) { return g_calls.pread(fd, p + done, n - done, at_offset(offset, done)); });
}

Result read_full(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  return repeat_until(n, Direction::kRead, [&](std::size_t done) { return g_calls.read(fd, p + done, n - done); });
}

Result write_full(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  return repeat_until(n, Direction::kWrite, [&](std::size_t done) { return g_calls.write(fd, p + done, n - done); });
}

Result pwrite_full(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  const auto* p = static_cast<const unsigned char*>(buf);
  return repeat_until(n, Direction::kWrite,
                      [&](std::size_t done) { return g_calls.pwrite(fd, p + done, n - done, at_offset(offset, done)); });
}

Result seek(int fd, std::int64_t offset, int whence) {
  return outcome(g_calls.lseek(fd, static_cast<off_t>(offset), whence));
}

Result truncate_at(int fd, std::int64_t length) {
  return retried_on_interrupt([&] { return g_calls.ftruncate(fd, static_cast<off_t>(length)); });
}

Result sync_to_disk(int fd) {
  return retried_on_interrupt([&] { return g_calls.fsync(fd); });
}

Result change_mode(int fd, mode_t mode) {
  return retried_on_interrupt([&] { return g_calls.fchmod(fd, mode); });
}

Result descriptor_flags(int fd) { return outcome(g_calls.fcntl_flags(fd, F_GETFD, 0)); }

Result clear_nonblocking(int fd) {
  // F_SETFL replaces all the status flags it can change, so the present ones are read first and
  // only O_NONBLOCK is taken out; O_APPEND, for one, survives. These flags belong to the open file
  // description, so descriptors duplicated from `fd` see the change too.
  const Result flags = outcome(g_calls.fcntl_flags(fd, F_GETFL, 0));
  if (!flags.ok()) return flags;
  const Result set = outcome(g_calls.fcntl_flags(fd, F_SETFL, static_cast<int>(flags.value) & ~O_NONBLOCK));
  return set.ok() ? Result{} : set;
}

Result set_lock(int fd, short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  // Makes `start` count from the beginning of the file, whatever the current position. A `length`
  // of 0 locks from `start` to the end of the file, however far it grows.
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  return lock_control(fd, F_SETLK, &lock);
}

// The caller fills in `lock`, and a F_GETLK or F_OFD_GETLK request writes its answer back into it.
// The F_OFD commands require l_pid to be 0 on entry.
Result lock_control(int fd, int command, struct flock* lock) {
  return retried_on_interrupt([&] { return g_calls.fcntl_lock(fd, command, lock); });
}

Result status_of(int fd, struct stat* st) {
  return retried_on_interrupt([&] { return g_calls.fstat(fd, st); });
}

Result status_of_path(const char* path, struct stat* st) {
  return retried_on_interrupt([&] { return g_calls.stat(path, st); });
}

Result status_of_entry(const char* path, struct stat* st) {
  return retried_on_interrupt([&] { return g_calls.lstat(path, st); });
}

Result duplicate_onto(int fd, int target) {
  for (;;) {
    const Result r = outcome(g_calls.dup2(fd, target));
    // Linux can report EBUSY while another thread's open is just taking the number `target`, a
    // condition that passes. Success gives value 0, not the new descriptor.
    if (r.error != EINTR && r.error != EBUSY) return r.ok() ? Result{} : r;
  }
}

Result rename_file(const char* from, const char* to) { return outcome(g_calls.rename(from, to)); }

Result remove_file(const char* path) { return outcome(g_calls.unlink(path)); }

Result read_some(int fd, void* buf, std::size_t n) {
  return retried_on_interrupt([&] { return g_calls.read(fd, buf, n); });
}

Result make_directory(const char* path, mode_t mode) { return outcome(g_calls.mkdir(path, mode)); }

Result remove_directory(const char* path) { return outcome(g_calls.rmdir(path)); }

Result make_symlink(const char* target, const char* path) { return outcome(g_calls.symlink(target, path)); }

Result read_link(const char* path, std::string& target) {
  std::vector<char> buf(256);
  for (;;) {
    const Result r = outcome(g_calls.readlink(path, buf.data(), buf.size()));
    if (!r.ok()) return r;
    // readlink cuts a long target without an error, so a completely filled buffer may hold only
    // part of it. A target of exactly 256 bytes fills the first buffer, is read again with 512 and
    // is then accepted.
    if (r.bytes() < buf.size()) {
      // The length is given explicitly because readlink writes no terminating null. `target` is
      // untouched when the call fails.
      target.assign(buf.data(), r.bytes());
      return {};
    }
    buf.resize(buf.size() * 2);
  }
}

Result list_directory(const char* path, std::vector<std::string>& names) {
  return outcome(g_calls.directory_names(path, &names));
}

// Every failure reads as false, a missing path included. A directory that may be searched gives
// true, since X_OK means search permission there.
bool is_executable(const char* path) { return g_calls.access(path, X_OK) == 0; }

Result sync_file_system(int fd) {
  return retried_on_interrupt([&] { return g_calls.syncfs(fd); });
}

// With O_CLOEXEC a started program does not inherit the pipe ends by accident; it gets one only
// where SpawnFiles names it.
Result make_pipe(int fds[2]) { return outcome(g_calls.pipe2(fds, O_CLOEXEC)); }

bool is_terminal(int fd) { return g_calls.isatty(fd) != 0; }

std::string terminal_name(int fd) {
  if (!is_terminal(fd)) return "";
  std::vector<char> buf(256);
  for (;;) {
    const int error = g_calls.ttyname_r(fd, buf.data(), buf.size());
    if (error == 0) return buf.data();
    // ttyname_r returns its error directly, so errno is not consulted. ERANGE means the buffer is
    // too short and leads to another try with twice the size.
    if (error != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
}

Result working_directory(std::string& path) {
  std::vector<char> buf(4096);
  while (g_calls.getcwd(buf.data(), buf.size()) == nullptr) {
    // getcwd signals failure by a null pointer, which outcome() cannot take, so the Result is
    // built here. `path` is assigned only after success.
    if (errno != ERANGE) return {-1, errno};
    buf.resize(buf.size() * 2);
  }
  path = buf.data();
  return {};
}

pid_t process_id() { return g_calls.getpid(); }

Result set_signal_action(int signal, const struct sigaction* action, struct sigaction* old) {
  return outcome(g_calls.sigaction(signal, action, old));
}

Result ignore_signal(int signal) {
  // An ignored signal stays ignored across exec, which is why SpawnSetup::build() resets
  // dispositions for the programs it starts.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return set_signal_action(signal, &ignore, nullptr);
}

Result unblock_signal(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return outcome(g_calls.sigprocmask(SIG_UNBLOCK, &set, nullptr));
}

Result raise_signal(int signal) { return outcome(g_calls.raise(signal)); }

void exit_process(int status) {
  g_calls.exit(status);
  ::_exit(status);  // a test's entry that returns still ends the process
}

namespace {

// The file actions and attributes of spawn_process(); posix_spawn's helpers only fill in memory.
class SpawnSetup {
 public:
  // ok_ ends up true only when both objects are initialised. If the second initialisation fails,
  // the first object is destroyed here, because the destructor does nothing while ok_ is false.
  SpawnSetup() {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    if (ok_ && ::posix_spawnattr_init(&attr_) != 0) {
      ::posix_spawn_file_actions_destroy(&actions_);
      ok_ = false;
    }
  }
  ~SpawnSetup() {
    if (!ok_) return;
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  // A copy would make two destructors destroy the same actions and attributes.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The first error of the steps so far (ENOMEM when the set-up itself failed), or 0.
  int build(const std::string& cwd, const SpawnFiles& files) {
    if (!ok_) return ENOMEM;
    int error = 0;
    // The helpers return their error code instead of setting errno. Later steps still run after a
    // failure, but only the first error is kept, and spawn_process() then starts nothing.
    const auto step = [&error](int result) {
      if (error == 0) error = result;
    };
    // File actions run in the child in the order added, before the program is executed, so a
    // relative program path with a slash is looked up from `cwd`, not from the caller's directory.
    if (!cwd.empty()) step(::posix_spawn_file_actions_addchdir_np(&actions_, cwd.c_str()));
    if (files.in >= 0) {
      step(::posix_spawn_file_actions_adddup2(&actions_, files.in, 0));
    } else {
      step(::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0));
    }
    // Descriptor 0 has already been replaced when this action runs, so an `out` of 0 would mean
    // the child's new input. Likewise an `err` of 1 follows wherever `out` was sent.
    if (files.out >= 0) step(::posix_spawn_file_actions_adddup2(&actions_, files.out, 1));
    if (files.err >= 0) step(::posix_spawn_file_actions_adddup2(&actions_, files.err, 2));
    // A descriptor duplicated onto itself loses its close-on-exec flag (glibc 2.29 and later).
    for (const int fd : files.keep) step(::posix_spawn_file_actions_adddup2(&actions_, fd, fd));
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // exec resets handled signals to their defaults but leaves ignored ones ignored, so a program
    // started after ignore_signal(SIGPIPE) would otherwise inherit that.
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ, SIGCHLD}) sigaddset(&defaults, s);
    step(::posix_spawnattr_setsigmask(&attr_, &none));
    step(::posix_spawnattr_setsigdefault(&attr_, &defaults));
    // The mask and default set stored above take effect only when their flags are set here.
    int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (files.own_process_group) {
      // Group 0 stands for the child's own process id, which makes it the leader of a new group.
      step(::posix_spawnattr_setpgroup(&attr_, 0));
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    step(::posix_spawnattr_setflags(&attr_, static_cast<short>(flags)));
    return error;
  }

  // The pointers refer into this object, so it must live until the spawn call has returned.
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  bool ok_ = false;
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

}  // namespace

Result spawn_process(const std::string& path, const std::string& cwd, char* const argv[], char* const envp[],
                     const SpawnFiles& files) {
  SpawnSetup setup;
  if (const int error = setup.build(cwd, files); error != 0) return {-1, error};
  pid_t pid = 0;
  const int error = path.find('/') != std::string::npos
                        ? g_calls.posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), argv, envp)
                        : g_calls.posix_spawnp(&pid, path.c_str(), setup.actions(), setup.attr(), argv, envp);
  // The spawn calls return a positive error code, which outcome() would take for success: ENOENT
  // would come out as a process id.
  if (error != 0) return {-1, error};
  return {pid, 0};
}

Result wait_child(pid_t pid, int* status, int options) { return outcome(g_calls.waitpid(pid, status, options)); }

Result send_signal(pid_t pid, int signal) { return outcome(g_calls.kill(pid, signal)); }

Result become_child_subreaper() { return outcome(g_calls.set_child_subreaper()); }

Result mask_signals(int how, const sigset_t& set, sigset_t* old) {
  // The error is returned directly here as well, so it goes into the Result without errno. `old`
  // may be null when the previous mask is not wanted.
  const int error = g_calls.pthread_sigmask(how, &set, old);
  return {error == 0 ? 0 : -1, error};
}

Result wait_for_signal(const sigset_t& set, int timeout_ms) {
  struct timespec timeout {};
  timeout.tv_sec = timeout_ms / 1000;
  // The remainder keeps tv_nsec below one second, as the call requires: 2500 ms becomes 2 s and
  // 500,000,000 ns.
  timeout.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1'000'000L;
  const Result r = outcome(g_calls.sigtimedwait(&set, nullptr, &timeout));
  // EAGAIN is the expired time. Signal numbers start at 1, so a value of 0 cannot be confused with
  // a signal taken.
  if (r.error == EAGAIN || r.error == EINTR) return {};
  return r;
}

Result poll_files(struct pollfd* fds, unsigned count, int timeout_ms) {
  // Each retry starts again with the full `timeout_ms`, so a wait broken by signals can last
  // longer than that. A negative timeout waits without limit, and a value of 0 means that the time
  // ran out.
  return retried_on_interrupt([&] { return g_calls.poll(fds, static_cast<nfds_t>(count), timeout_ms); });
}

}  // namespace linex::posix
