#include "files/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/stop_request.h"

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
    return ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

Transfer read_full(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  return repeat_until(n, Direction::kRead, [&](std::size_t done) { return ::read(fd, p + done, n - done); });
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
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

int set_lock(int fd, short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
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
  return name != nullptr ? name : "";
}

}  // namespace linex::posix
