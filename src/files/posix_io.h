// Thin wrappers over the POSIX calls of the file layer. Each retries on EINTR (the transfers
// only while no stop has been requested, see stop_request.h) and reports its failure as an
// errno value; none of them reports to the user. They are the program's only
// calls to the operating system for file access.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace linex::posix
