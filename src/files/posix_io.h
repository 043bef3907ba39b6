// Thin wrappers over the POSIX calls of the file layer. Each retries on EINTR (the transfers
// only while no stop has been requested, see stop_request.h) and reports its failure as an
// errno value; none of them reports to the user. They are the program's only
// calls to the operating system for file access.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linex::posix {

// Outcome of a transfer: `bytes` moved before `error` (0 = no error) stopped it.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// open(2) retried on EINTR. Returns the descriptor, or -1 with *error set.
int open_file(const char* path, int flags, mode_t mode, int* error);

// Reads up to `n` bytes at `offset`, continuing after short reads until `n` bytes or end of
// file. bytes < n with error == 0 means the file ended.
Transfer pread_full(int fd, void* buf, std::size_t n, std::int64_t offset);

// Reads up to `n` bytes from the current position, continuing after short reads.
Transfer read_full(int fd, void* buf, std::size_t n);

// One read(2) of up to `n` bytes, retried on EINTR: what is there now (a pipe's ready bytes).
// bytes == 0 with error == 0 means the end of the file.
Transfer read_some(int fd, void* buf, std::size_t n);

// Writes all `n` bytes at the current position, continuing after short writes; stops at the
// first error (ENOSPC, EFBIG, EPIPE, ...) with the bytes written before it.
Transfer write_full(int fd, const void* buf, std::size_t n);

// Writes all `n` bytes at `offset`, continuing after short writes, as write_full() does.
Transfer pwrite_full(int fd, const void* buf, std::size_t n, std::int64_t offset);

// lseek(2); returns the new offset or -1 with *error set.
std::int64_t seek(int fd, std::int64_t offset, int whence, int* error);

// ftruncate(2) retried on EINTR; returns 0 or the errno value.
int truncate_at(int fd, std::int64_t length);

// Clears O_NONBLOCK, so transfers wait as usual. Returns 0 or the errno value.
int clear_nonblocking(int fd);

// A process-associated advisory lock without waiting: fcntl(F_SETLK) with `type` F_RDLCK, F_WRLCK
// or F_UNLCK on `length` bytes from byte `start`. Returns 0 or the errno value (EACCES or EAGAIN:
// another process holds a conflicting lock).
int set_lock(int fd, short type, std::int64_t start, std::int64_t length);

// fsync(2) retried on EINTR; returns 0 or the errno value.
int sync_to_disk(int fd);

// fstat(2); returns 0 or the errno value.
int status_of(int fd, struct stat* st);

// dup2(2) retried on EINTR and EBUSY: `fd` also becomes `target`. Returns 0 or the errno value.
int duplicate_onto(int fd, int target);

// close(2). Never retried: the descriptor is released even when it reports EINTR, which is
// therefore not an error. Returns 0 or the errno value.
int close_fd(int fd);

// isatty(3).
bool is_terminal(int fd);

// The path of the terminal device `fd` is connected to, or "" when it is not a terminal.
std::string terminal_name(int fd);

// ---- Names in the file system. Each returns 0 or the errno value.

// stat(2) (`follow` true) or lstat(2) of a name.
int status_of_path(const char* path, struct stat* st, bool follow);
// mkdir(2) of one directory.
int make_directory(const char* path, mode_t mode);
// symlink(2): `path` becomes a symbolic link holding `target`.
int make_symlink(const char* target, const char* path);
// readlink(2) into *target.
int read_link(const char* path, std::string* target);
// rename(2), replacing `to` when it exists.
int rename_path(const char* from, const char* to);
// unlink(2) of a name that is not a directory; rmdir(2) of an empty directory.
int remove_file(const char* path);
int remove_directory(const char* path);
// The names in a directory, without "." and "..".
int list_directory(const char* path, std::vector<std::string>* names);
// access(2) with X_OK: true when the name can be executed by this process.
bool is_executable(const char* path);
// getcwd(3).
int working_directory(std::string* cwd);
// syncfs(2): everything written to the file system holding `fd` reaches the disk (or the
// server), data and names. Retried on EINTR.
int sync_file_system(int fd);
// pipe2(2) with O_CLOEXEC.
int make_pipe(int fds[2]);

// ---- Processes and signals.

// What a started process receives in place of the caller's descriptors 0, 1 and 2, and which of
// the caller's descriptors (all opened with O_CLOEXEC) it keeps under their own numbers.
struct SpawnFiles {
  int in = -1, out = -1, err = -1;  // -1: /dev/null for `in`, the caller's own for `out`, `err`
  std::vector<int> keep;
};

// posix_spawn(3) of `path` (a name with a slash) or posix_spawnp(3) (a bare name, searched on
// PATH), with `argv` and `envp` (null-terminated), in the working directory `cwd` ("" = the
// caller's), the signal mask empty and the stop signals, SIGPIPE, SIGXFSZ and SIGCHLD at their
// default actions. Returns 0 with *pid set, or the errno value.
int spawn_process(const std::string& path, const std::string& cwd, char* const argv[], char* const envp[],
                  const SpawnFiles& files, pid_t* pid);

// waitpid(2) of `pid` (-1: any child) with `options` (e.g. WNOHANG). Returns the child's pid, 0
// when WNOHANG found none ended, or -1 with *error set (EINTR is returned, not retried, so a
// caller waiting can look at a stop request).
pid_t wait_child(pid_t pid, int* status, int options, int* error);

// kill(2). Returns 0 or the errno value.
int send_signal(pid_t pid, int signal);

// pthread_sigmask(2) of the calling thread: SIG_BLOCK, SIG_UNBLOCK or SIG_SETMASK. Returns 0 or
// the errno value.
int mask_signals(int how, const sigset_t& set, sigset_t* old);

// sigaction(2) with `handler` and no flags but SA_RESTART when `restart`. Returns 0 or the errno
// value.
int set_signal_handler(int signal, void (*handler)(int), bool restart);

// sigtimedwait(2) for one of the (blocked) signals of `set`, at most `timeout_ms` milliseconds.
// Returns the signal taken, or 0 when the time ran out or another signal's handler interrupted
// the wait.
int wait_for_signal(const sigset_t& set, int timeout_ms);

// poll(2) on `fds`, at most `timeout_ms` (-1: no limit). Returns the ready count or -1 with
// *error set; EINTR is retried.
int poll_files(struct pollfd* fds, unsigned count, int timeout_ms, int* error);

}  // namespace linex::posix
