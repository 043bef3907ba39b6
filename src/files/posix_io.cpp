#include "files/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace linex::posix {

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

// Repeats `read_at(done)` (one read(2)-like call for the bytes after the first `done`) until `n`
// bytes, end of file or an error other than EINTR.
template <typename ReadAt>
Transfer read_until(std::size_t n, ReadAt read_at) {
  Transfer t;
  while (t.bytes < n) {
    const ssize_t got = read_at(t.bytes);
    if (got > 0) {
      t.bytes += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      t.error = errno;
      break;
    }
  }
  return t;
}

}  // namespace

Transfer pread_full(int fd, void* buf, std::size_t n, std::int64_t offset) {
  auto* p = static_cast<unsigned char*>(buf);
  return read_until(n, [&](std::size_t done) {
    return ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

Transfer read_full(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  return read_until(n, [&](std::size_t done) { return ::read(fd, p + done, n - done); });
}

Transfer write_full(int fd, const void* buf, std::size_t n) {
  Transfer t;
  const auto* p = static_cast<const unsigned char*>(buf);
  while (t.bytes < n) {
    const ssize_t put = ::write(fd, p + t.bytes, n - t.bytes);
    if (put > 0) {
      t.bytes += static_cast<std::size_t>(put);
    } else if (put == 0) {
      t.error = EIO;  // a regular file never accepts zero bytes of a non-empty write
      break;
    } else if (errno != EINTR) {
      t.error = errno;
      break;
    }
  }
  return t;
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
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int sync_file(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace linex::posix
