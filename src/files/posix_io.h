// Thin wrappers over the POSIX calls of the file layer. Each retries on EINTR and reports its
// failure as an errno value; none of them reports to the user. Only src/files/ and the console
// channels call the operating system for file access.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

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

// lseek(2); returns the new offset or -1 with *error set.
std::int64_t seek(int fd, std::int64_t offset, int whence, int* error);

// ftruncate(2) retried on EINTR; returns 0 or the errno value.
int truncate_at(int fd, std::int64_t length);

// fsync(2) retried on EINTR: the file's data and size are on the storage device. Returns 0 or
// the errno value.
int sync_file(int fd);

}  // namespace linex::posix
