/*
 * Turns operating-system calls into functions that hand back errno as a plain value, so callers
 * need not read errno themselves. A failure arrives as the return value, through an error pointer
 * beside -1, or in a Transfer next to the bytes already moved; yes-or-no queries return just a
 * bool. The four full transfers share one loop, repeat_until, which also consults stop_signal(),
 * so a stop request can end a transfer part way. spawn_process and wait_child work as a pair: the
 * pid set by the first is what the second waits for.
 */
#include "files/posix_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/stop_request.h"

namespace linex::posix {

// *error is written only on failure, so its value means nothing after a successful open. `mode`
// matters only when `flags` can create a file.
int open_file(const char* path, int flags, mode_t mode, int* error) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

namespace {

// Repeats `move(done)`, one read(2)- or write(2)-like call for the bytes after the first `done`,
// until `n` bytes have moved or an error other than EINTR stops it (EINTR too once a stop has been
// requested). A call that moves nothing is the end of the file for a read, and EIO for a write: a
// regular file never accepts zero bytes of a non-empty write.
enum class Direction { kRead, kWrite };
template <typename Move>
Transfer repeat_until(std::size_t n, Direction direction, Move move) {
  Transfer t;
  while (t.bytes < n) {
    const ssize_t moved = move(t.bytes);
    if (moved > 0) {
      t.bytes += static_cast<std::size_t>(moved);
    } else if (moved == 0) {
      if (direction == Direction::kWrite) t.error = EIO;
      break;
    } else if (errno != EINTR || stop_signal() != 0) {
      t.error = errno;
      break;
    }
  }
  return t;
}

}  // namespace

Transfer pread_full(int fd, void* buf, std::size_t n, std::int64_t offset) {
  auto* p = static_cast<unsigned char*>(buf);
  return repeat_until(n, Direction::kRead, [&](std::size_t done) {
    // The offset advances together with the buffer pointer, since pread neither uses nor moves the
    // descriptor's own position.
    return ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

Transfer read_full(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  return repeat_until(n, Direction::kRead, [&](std::size_t done) { return ::read(fd, p + done, n - done); });
}

Transfer read_some(int fd, void* buf, std::size_t n) {
  Transfer t;
  for (;;) {
    const ssize_t got = ::read(fd, buf, n);
    // A short count is returned as it is; looping for more could block on a pipe whose writer is
    // still thinking.
    if (got >= 0) {
      t.bytes = static_cast<std::size_t>(got);
      return t;
    }
    if (errno != EINTR) {
      t.error = errno;
      return t;
    }
  }
}

Transfer write_full(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  return repeat_until(n, Direction::kWrite, [&](std::size_t done) { return ::write(fd, p + done, n - done); });
}

Transfer pwrite_full(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  const auto* p = static_cast<const unsigned char*>(buf);
  return repeat_until(n, Direction::kWrite, [&](std::size_t done) {
    return ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

std::int64_t seek(int fd, std::int64_t offset, int whence, int* error) {
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (at < 0) {
    *error = errno;
    return -1;
  }
  return static_cast<std::int64_t>(at);
}

int truncate_at(int fd, std::int64_t length) {
  for (;;) {
    // A length beyond the current end extends the file with zero bytes. The descriptor's position
    // does not move either way.
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the current ones are read first; writing 0
  // would also drop O_APPEND, for example.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

int set_lock(int fd, short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  // `start` counts from the beginning of the file, whatever the descriptor's position. A `length`
  // of 0 locks through to the end of the file, however far it grows.
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  for (;;) {
    if (::fcntl(fd, F_SETLK, &lock) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int sync_to_disk(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int status_of(int fd, struct stat* st) { return ::fstat(fd, st) == 0 ? 0 : errno; }

int duplicate_onto(int fd, int target) {
  for (;;) {
    if (::dup2(fd, target) >= 0) return 0;
    if (errno != EINTR && errno != EBUSY) return errno;
  }
}

int close_fd(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

bool is_terminal(int fd) { return ::isatty(fd) != 0; }

std::string terminal_name(int fd) {
  if (!is_terminal(fd)) return "";
  const char* name = ::ttyname(fd);
  // ttyname's result lives in static storage that a later call may overwrite; the returned string
  // is a copy.
  return name != nullptr ? name : "";
}

int status_of_path(const char* path, struct stat* st, bool follow) {
  return (follow ? ::stat(path, st) : ::lstat(path, st)) == 0 ? 0 : errno;
}

int make_directory(const char* path, mode_t mode) { return ::mkdir(path, mode) == 0 ? 0 : errno; }

int make_symlink(const char* target, const char* path) { return ::symlink(target, path) == 0 ? 0 : errno; }

int read_link(const char* path, std::string* target) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(path, buf.data(), buf.size());
    if (n < 0) return errno;
    // readlink cuts a long target silently and adds no terminating null, so a completely filled
    // buffer may hold only part of it. A count of 256 in 256 bytes is therefore read again with
    // 512, while 255 is known to be whole.
    if (static_cast<std::size_t>(n) < buf.size()) {
      target->assign(buf.data(), static_cast<std::size_t>(n));
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
}

int rename_path(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int remove_file(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

int remove_directory(const char* path) { return ::rmdir(path) == 0 ? 0 : errno; }

int list_directory(const char* path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return errno;
  names->clear();
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  // Saved before closedir, which may change errno. On an error *names keeps the entries read so
  // far.
  const int err = errno;
  ::closedir(dir);
  return err;
}

bool is_executable(const char* path) { return ::access(path, X_OK) == 0; }

int working_directory(std::string* cwd) {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means that the path did not fit, so the buffer doubles, 4096 to 8192 and so on.
    if (errno != ERANGE) return errno;
    buf.resize(buf.size() * 2);
  }
  cwd->assign(buf.data());
  return 0;
}

int sync_file_system(int fd) {
  for (;;) {
    if (::syncfs(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0 ? 0 : errno; }

int spawn_process(const std::string& path, const std::string& cwd, char* const argv[], char* const envp[],
                  const SpawnFiles& files, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (const int err = ::posix_spawn_file_actions_init(&actions); err != 0) return err;
  if (const int err = ::posix_spawnattr_init(&attr); err != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  int err = 0;
  // Keeps the first failure. Later steps still run but cannot overwrite it, and the process is
  // started only if err is still 0.
  const auto step = [&err](int result) {
    if (err == 0) err = result;
  };
  // The child carries out file actions in the order they were added.
  if (!cwd.empty()) step(::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()));
  if (files.in >= 0) {
    step(::posix_spawn_file_actions_adddup2(&actions, files.in, 0));
  } else {
    step(::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
  }
  if (files.out >= 0) step(::posix_spawn_file_actions_adddup2(&actions, files.out, 1));
  if (files.err >= 0) step(::posix_spawn_file_actions_adddup2(&actions, files.err, 2));
  // dup2 of a descriptor onto itself clears its close-on-exec flag (glibc 2.29 and later).
  for (const int fd : files.keep) step(::posix_spawn_file_actions_adddup2(&actions, fd, fd));
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Signals ignored by the caller stay ignored across exec, so these are reset explicitly.
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ, SIGCHLD}) sigaddset(&defaults, s);
  step(::posix_spawnattr_setsigmask(&attr, &none));
  step(::posix_spawnattr_setsigdefault(&attr, &defaults));
  // Without these flags the mask and the default set stored above would have no effect.
  step(::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  if (err == 0) {
    err = path.find('/') != std::string::npos ? ::posix_spawn(pid, path.c_str(), &actions, &attr, argv, envp)
                                              : ::posix_spawnp(pid, path.c_str(), &actions, &attr, argv, envp);
  }
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  return err;
}

pid_t wait_child(pid_t pid, int* status, int options, int* error) {
  const pid_t got = ::waitpid(pid, status, options);
  if (got < 0) *error = errno;
  return got;
}

int send_signal(pid_t pid, int signal) { return ::kill(pid, signal) == 0 ? 0 : errno; }

// pthread_sigmask returns the error number itself and does not report through errno.
int mask_signals(int how, const sigset_t& set, sigset_t* old) { return ::pthread_sigmask(how, &set, old); }

int set_signal_handler(int signal, void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  return ::sigaction(signal, &action, nullptr) == 0 ? 0 : errno;
}

int wait_for_signal(const sigset_t& set, int timeout_ms) {
  struct timespec timeout {};
  timeout.tv_sec = timeout_ms / 1000;
  // 1500 ms becomes 1 s and 500,000,000 ns; tv_nsec has to stay below one second.
  timeout.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1'000'000L;
  const int got = ::sigtimedwait(&set, nullptr, &timeout);
  return got > 0 ? got : 0;
}

int poll_files(struct pollfd* fds, unsigned count, int timeout_ms, int* error) {
  for (;;) {
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

}  // namespace linex::posix
