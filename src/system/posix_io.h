// The one boundary to the operating system: every system call of the program and the tool goes
// through a wrapper here, and every wrapper calls through one table of the raw calls
// (SystemCalls). A test may put a table of its own in place, so that the operating system
// misbehaves inside a running process: a short transfer, EINTR at any call, ENOSPC at the n-th
// write of one file.
//
// The wrappers hold the one policy: a call that a signal interrupted (EINTR) is made again (a
// transfer only while no stop has been requested, see stop_flag.h; close never); a transfer
// that moved part of its bytes is continued until all have moved; and every call ends in one
// Result, what it gives or the errno value that stopped it. None of them reports to the user:
// callers decide what an error means.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linex::posix {

// The outcome of a call. `value` is what it gives: the bytes a transfer moved (also when an
// error stopped it part-way), a descriptor, a file offset, flags, or 0; -1 when any other call
// failed. `error` is the errno value of the failure, 0 when there was none.
struct Result {
  std::int64_t value = 0;
  int error = 0;

  bool ok() const { return error == 0; }
  // `value` as the byte count of a transfer.
  std::size_t bytes() const { return static_cast<std::size_t>(value); }
  // `value` as the descriptor open_file() gives, -1 after a failure.
  int fd() const { return static_cast<int>(value); }
};

// The raw calls, in the operating system's own convention: -1 (a null pointer for getcwd) with
// errno set on failure; ttyname_r returns the errno value itself. The system's open and fcntl
// take variable arguments; their entries have the fixed forms the wrappers use.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fcntl_flags)(int fd, int command, int flags);          // F_GETFD, F_GETFL, F_SETFL
  int (*fcntl_lock)(int fd, int command, struct flock* lock);  // F_SETLK, F_OFD_SETLK, F_OFD_GETLK
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*dup2)(int fd, int target);
  int (*isatty)(int fd);
  int (*ttyname_r)(int fd, char* buf, std::size_t n);
  char* (*getcwd)(char* buf, std::size_t n);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  pid_t (*getpid)();
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
  int (*raise)(int signal);
  void (*exit)(int status);  // _exit(2)
  // Names and processes, for linex-util's campaigns.
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*symlink)(const char* target, const char* path);
  ssize_t (*readlink)(const char* path, char* buf, std::size_t n);
  int (*access)(const char* path, int mode);
  // opendir(3), readdir(3) and closedir(3) in one: the names in a directory but "." and "..".
  int (*directory_names)(const char* path, std::vector<std::string>* names);
  int (*syncfs)(int fd);
  int (*pipe2)(int fds[2], int flags);
  // posix_spawn(3) and posix_spawnp(3) return the errno value itself.
  int (*posix_spawn)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
  int (*posix_spawnp)(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*kill)(pid_t pid, int signal);
  int (*pthread_sigmask)(int how, const sigset_t* set, sigset_t* old);  // returns the errno value
  int (*sigtimedwait)(const sigset_t* set, siginfo_t* info, const struct timespec* timeout);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
  // prctl(PR_SET_CHILD_SUBREAPER, 1).
  int (*set_child_subreaper)();
};

// The operating system's own calls: the table in use unless a test replaced it.
const SystemCalls& operating_system_calls();

// For tests: puts `calls` in place of the table in use for the life of this object, then puts
// back the one it replaced. Entries a test does not mean to change are copied from
// operating_system_calls(); an entry may call the operating system's own call in turn. Not for
// use while another thread makes calls.
class ReplacedSystemCalls {
 public:
  explicit ReplacedSystemCalls(const SystemCalls& calls);
  ~ReplacedSystemCalls();
  ReplacedSystemCalls(const ReplacedSystemCalls&) = delete;
  ReplacedSystemCalls& operator=(const ReplacedSystemCalls&) = delete;

 private:
  SystemCalls replaced_;
};

// --- Files and descriptors

// open(2), retried on EINTR. value: the descriptor.
Result open_file(const char* path, int flags, mode_t mode);

// close(2). Never retried: the descriptor is released even when it reports EINTR, which is
// therefore not an error.
Result close_fd(int fd);

// Reads up to `n` bytes at `offset`, continuing after short reads until `n` bytes or the end of
// the file. value: the bytes read; fewer than `n` without an error means the file ended.
Result pread_full(int fd, void* buf, std::size_t n, std::int64_t offset);

// Reads up to `n` bytes from the current position, continuing after short reads.
Result read_full(int fd, void* buf, std::size_t n);

// Writes all `n` bytes at the current position, continuing after short writes; stops at the
// first error (ENOSPC, EFBIG, EPIPE, ...). value: the bytes written before it. A write that
// takes no byte of a non-empty request is EIO.
Result write_full(int fd, const void* buf, std::size_t n);

// Writes all `n` bytes at `offset`, continuing after short writes, as write_full() does.
Result pwrite_full(int fd, const void* buf, std::size_t n, std::int64_t offset);

// lseek(2). value: the new offset.
Result seek(int fd, std::int64_t offset, int whence);

// ftruncate(2), retried on EINTR.
Result truncate_at(int fd, std::int64_t length);

// fsync(2), retried on EINTR.
Result sync_to_disk(int fd);

// fchmod(2), retried on EINTR.
Result change_mode(int fd, mode_t mode);

// fcntl(F_GETFD). value: the descriptor flags; error EBADF when `fd` is not open.
Result descriptor_flags(int fd);

// Clears O_NONBLOCK, so transfers wait as usual.
Result clear_nonblocking(int fd);

// A process-associated advisory lock without waiting: fcntl(F_SETLK) with `type` F_RDLCK,
// F_WRLCK or F_UNLCK on `length` bytes from byte `start`. error EACCES or EAGAIN: another process
// holds a conflicting lock.
Result set_lock(int fd, short type, std::int64_t start, std::int64_t length);

// fcntl(2) with a lock command (F_SETLK, F_GETLK, F_OFD_SETLK, F_OFD_GETLK) on `lock`, retried on
// EINTR.
Result lock_control(int fd, int command, struct flock* lock);

// fstat(2), retried on EINTR.
Result status_of(int fd, struct stat* st);

// stat(2), retried on EINTR: the file `path` names, a symbolic link followed.
Result status_of_path(const char* path, struct stat* st);

// lstat(2), retried on EINTR: the directory entry `path` names, a symbolic link not followed.
Result status_of_entry(const char* path, struct stat* st);

// dup2(2), retried on EINTR and EBUSY: `fd` also becomes `target`.
Result duplicate_onto(int fd, int target);

// rename(2). Not retried: a rename the signal came after may already have happened.
Result rename_file(const char* from, const char* to);

// unlink(2). Not retried, as rename_file().
Result remove_file(const char* path);

// One read(2) of up to `n` bytes, retried on EINTR: what is there now (a pipe's ready bytes).
// value 0 without an error is the end of the file.
Result read_some(int fd, void* buf, std::size_t n);

// mkdir(2) of one directory; rmdir(2) of an empty one.
Result make_directory(const char* path, mode_t mode);
Result remove_directory(const char* path);

// symlink(2): `path` becomes a symbolic link holding `target`.
Result make_symlink(const char* target, const char* path);

// readlink(2) into `target`, however long it is.
Result read_link(const char* path, std::string& target);

// The names in a directory, without "." and "..".
Result list_directory(const char* path, std::vector<std::string>& names);

// access(2) with X_OK: true when this process may execute the file `path` names.
bool is_executable(const char* path);

// syncfs(2), retried on EINTR: everything written to the file system that holds `fd`, data and
// names, reaches the disk (or the file server).
Result sync_file_system(int fd);

// pipe2(2) with O_CLOEXEC; fds[0] reads, fds[1] writes.
Result make_pipe(int fds[2]);

// isatty(3).
bool is_terminal(int fd);

// The path of the terminal device `fd` is connected to, or "" when it is not a terminal.
std::string terminal_name(int fd);

// --- The process

// getcwd(3) into `path`, however long it is.
Result working_directory(std::string& path);

// getpid(2).
pid_t process_id();

// sigaction(2).
Result set_signal_action(int signal, const struct sigaction* action, struct sigaction* old);

// Ignores `signal` from here on (its disposition SIG_IGN).
Result ignore_signal(int signal);

// Unblocks `signal` for this thread: sigprocmask(SIG_UNBLOCK).
Result unblock_signal(int signal);

// raise(3).
Result raise_signal(int signal);

// _exit(2): ends the process at once, with no exit handler run and no stream flushed.
[[noreturn]] void exit_process(int status);

// --- Other processes

// What a started process gets as its descriptors 0, 1 and 2, and which of the caller's
// descriptors (all opened with O_CLOEXEC) it keeps under their own numbers; and whether it leads
// a process group of its own (its id that of the process), so that a signal sent to the group
// reaches every process it starts.
struct SpawnFiles {
  int in = -1;   // -1: /dev/null
  int out = -1;  // -1: the caller's own
  int err = -1;  // -1: the caller's own
  std::vector<int> keep;
  bool own_process_group = false;
};

// Starts `path` (a name with a slash; a bare name is searched on PATH) with `argv` and `envp`
// (each ending in a null pointer), in the directory `cwd` ("" = the caller's), with an empty
// signal mask and SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ and SIGCHLD at their default
// actions. value: the process id.
Result spawn_process(const std::string& path, const std::string& cwd, char* const argv[], char* const envp[],
                     const SpawnFiles& files);

// waitpid(2) of `pid` (-1: any child) with `options` (e.g. WNOHANG). value: the pid of the child
// that ended, 0 when WNOHANG found none. EINTR is given back, not retried, so that a waiting
// caller can look at a stop request.
Result wait_child(pid_t pid, int* status, int options);

// kill(2).
Result send_signal(pid_t pid, int signal);

// Makes this process the reaper of its orphaned descendants (Linux's PR_SET_CHILD_SUBREAPER): a
// process whose parent ends becomes this process's child, which wait_child() then reaps, instead
// of init's, which may never reap it and leave it a member of its process group for good.
Result become_child_subreaper();

// pthread_sigmask(3) of the calling thread: SIG_BLOCK, SIG_UNBLOCK or SIG_SETMASK.
Result mask_signals(int how, const sigset_t& set, sigset_t* old);

// sigtimedwait(2) for one of the blocked signals of `set`, at most `timeout_ms` ms. value: the
// signal taken, or 0 when the time ran out or a handled signal interrupted the wait.
Result wait_for_signal(const sigset_t& set, int timeout_ms);

// poll(2), retried on EINTR. value: the descriptors ready.
Result poll_files(struct pollfd* fds, unsigned count, int timeout_ms);

}  // namespace linex::posix
