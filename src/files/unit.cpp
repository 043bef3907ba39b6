#include "files/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/error_numbers.h"
#include "files/posix_io.h"
#include "files/system_errors.h"
#include "files/unit_name.h"
#include "report/failure_report.h"

namespace linex {

namespace {

// O_NONBLOCK only keeps open() from waiting for a writer when the file is a FIFO; transfers are
// blocking, so it is cleared right after the open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A pipe, a socket or a terminal cannot be positioned.
bool is_seekable(int fd, const struct stat& st) {
  return !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd));
}

}  // namespace

void Unit::connect(std::int32_t number, const std::string& name, const ConnectSettings& settings) {
  number_ = number;
  full_name_ = name;
  int err = 0;
  std::optional<std::string> full = resolve_file_name(name, &err);
  if (!full) fail(open_error_number(err), err);
  full_name_ = std::move(*full);
  if (full_name_.size() > kMaxFullNameBytes) fail(kErrFileName);

  int fd = -1;
  if (settings.access == ConnectSettings::Access::kReadOnly) {
    fd = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0, &err);
  } else {
    const int create = settings.create ? O_CREAT : 0;
    fd = posix::open_file(full_name_.c_str(), O_RDWR | create | kOpenFlags, 0666, &err);
    if (fd < 0 && is_permission_error(err)) {
      fd = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0, &err);
      read_only_ = fd >= 0;
    }
  }
  if (fd < 0) fail(open_error_number(err), err);
  fd_ = fd;
  owns_fd_ = true;

  // A FIFO opened read-write is a reader of itself: with nobody else reading, its writes would
  // fill it and then wait forever. It is written only while someone reads it: reopened write
  // only, which fails at once with ENXIO (42) when no reader is there.
  struct stat opened {};
  if (settings.access == ConnectSettings::Access::kReadWrite && !read_only_ &&
      !settings.require_seekable && ::fstat(fd_, &opened) == 0 && S_ISFIFO(opened.st_mode)) {
    ::close(fd_);
    fd_ = posix::open_file(full_name_.c_str(), O_WRONLY | kOpenFlags, 0, &err);
    if (fd_ < 0) fail(open_error_number(err), err);
  }

  const int status_flags = ::fcntl(fd_, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd_, F_SETFL, status_flags & ~O_NONBLOCK) < 0) {
    fail(kErrOpenFailure, errno);
  }

  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(kErrCannotStat, errno);

  if (settings.shared_lock) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    if (::fcntl(fd_, F_SETLK, &lock) != 0) {
      const int lock_err = errno;
      fail(lock_err == EACCES || lock_err == EAGAIN ? kErrLocked : kErrOpenFailure, lock_err);
    }
    locked_ = true;
  }

  seekable_ = is_seekable(fd_, st);
  if (settings.require_seekable && !seekable_) fail(kErrOrganization);
  // Only a regular file has a length to cut; a device such as /dev/null keeps its own.
  truncatable_ = S_ISREG(st.st_mode);

  if (seekable_) {
    if (settings.position == ConnectSettings::Position::kEnd) {
      position_ = posix::seek(fd_, 0, SEEK_END, &err);
      if (position_ < 0) fail(kErrNeedsSeek, err);
    } else if (settings.position == ConnectSettings::Position::kStartTruncating) {
      position_ = posix::seek(fd_, 0, SEEK_SET, &err);
      if (position_ < 0) fail(kErrRead, err);
      pending_truncation_ = truncatable_;
    }
  }
}

void Unit::adopt(std::int32_t number, int fd, std::string display_name) {
  number_ = number;
  fd_ = fd;
  full_name_ = std::move(display_name);
  owns_fd_ = false;
  seekable_ = false;  // never positioned or truncated: the process's standard output as given
}

void Unit::fail(int error, int sys_errno) const {
  report_failure(Failure{error, number_, full_name_, sys_errno});
}

void Unit::write_record(const void* bytes, std::size_t n) {
  if (read_only_) fail(kErrReadOnly);
  const posix::Transfer t = posix::write_full(fd_, bytes, n);
  if (t.error != 0) {
    // An unbuffered run leaves whole records only: cut off whatever part of this one got out.
    if (seekable_ && owns_fd_ && t.bytes > 0) (void)posix::truncate_at(fd_, position_);
    fail(kErrWrite, t.error);
  }
  position_ += static_cast<std::int64_t>(n);
  if (pending_truncation_) {
    if (const int err = posix::truncate_at(fd_, position_); err != 0) fail(kErrWrite, err);
    pending_truncation_ = false;
  }
}

void Unit::rewind() {
  int err = 0;
  if (posix::seek(fd_, 0, SEEK_SET, &err) < 0) fail(kErrRewind, err);
  position_ = 0;
  pending_truncation_ = truncatable_;
}

int Unit::close() {
  if (fd_ < 0) return 0;
  int result = 0;
  if (locked_) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    unlock.l_start = 1;
    unlock.l_len = 1;
    if (::fcntl(fd_, F_SETLK, &unlock) != 0) result = errno;
    locked_ = false;
  }
  // close(2) releases the descriptor even when it reports EINTR, so it is never retried.
  if (owns_fd_ && ::close(fd_) != 0 && errno != EINTR && result == 0) result = errno;
  fd_ = -1;
  return result;
}

}  // namespace linex
