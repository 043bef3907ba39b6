#include "files/unit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "files/error_numbers.h"
#include "files/failure.h"
#include "files/posix_io.h"
#include "files/system_errors.h"
#include "files/unit_name.h"

namespace linex {

namespace {

// O_NONBLOCK only keeps open() from waiting for a writer when the file is a FIFO; transfers are
// blocking, so it is cleared right after the open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The byte of the line list that runs lock shared and a writer of the list locks exclusively.
constexpr std::int64_t kLockedByte = 1;

// A pipe, a socket or a terminal cannot be positioned.
bool is_seekable(int fd, const struct stat& st) {
  return !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd));
}

}  // namespace

void Unit::connect(std::int32_t number, const std::string& name, const ConnectSettings& settings) {
  number_ = number;
  resolve_full_name(name);
  open_file(settings);
  const struct stat st = examine();
  // A FIFO opened read-write is a reader of itself: with nobody else reading, its writes would
  // fill it and then wait forever. It is written only while someone reads it.
  if (S_ISFIFO(st.st_mode) && settings.access == ConnectSettings::Access::kReadWrite && !read_only_ &&
      !settings.require_seekable) {
    reopen_fifo_write_only();
  }
  if (const int err = posix::clear_nonblocking(fd_); err != 0) fail(kErrOpenFailure, err);
  if (settings.shared_lock) take_shared_lock();
  seekable_ = is_seekable(fd_, st);
  if (settings.require_seekable && !seekable_) fail(kErrOrganization);
  // Only a regular file has a length to cut; a device such as /dev/null keeps its own.
  truncatable_ = S_ISREG(st.st_mode);
  position_after_connect(settings.position);
}

void Unit::resolve_full_name(const std::string& name) {
  full_name_ = name;  // what a failure to resolve it shows
  int err = 0;
  std::optional<std::string> full = resolve_file_name(name, &err);
  if (!full) fail(open_error_number(err), err);
  full_name_ = std::move(*full);
  if (full_name_.size() > kMaxFullNameBytes) fail(kErrFileName);
}

void Unit::open_file(const ConnectSettings& settings) {
  int err = 0;
  if (settings.access == ConnectSettings::Access::kReadOnly) {
    fd_ = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0, &err);
  } else {
    const int create = settings.create ? O_CREAT : 0;
    fd_ = posix::open_file(full_name_.c_str(), O_RDWR | create | kOpenFlags, 0666, &err);
    if (fd_ < 0 && is_permission_error(err)) {
      fd_ = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0, &err);
      read_only_ = fd_ >= 0;
    }
  }
  if (fd_ < 0) fail(open_error_number(err), err);
  owns_fd_ = true;
}

// Opened write only, a FIFO without a reader fails at once with ENXIO (42).
void Unit::reopen_fifo_write_only() {
  (void)posix::close_fd(fd_);
  int err = 0;
  fd_ = posix::open_file(full_name_.c_str(), O_WRONLY | kOpenFlags, 0, &err);
  if (fd_ < 0) fail(open_error_number(err), err);
}

struct stat Unit::examine() const {
  struct stat st {};
  if (const int err = posix::status_of(fd_, &st); err != 0) fail(kErrCannotStat, err);
  return st;
}

void Unit::take_shared_lock() {
  if (const int err = posix::set_lock(fd_, F_RDLCK, kLockedByte, 1); err != 0) {
    fail(err == EACCES || err == EAGAIN ? kErrLocked : kErrOpenFailure, err);
  }
  locked_ = true;
}

void Unit::position_after_connect(ConnectSettings::Position position) {
  if (!seekable_ || position == ConnectSettings::Position::kNone) return;
  int err = 0;
  if (position == ConnectSettings::Position::kEnd) {
    position_ = posix::seek(fd_, 0, SEEK_END, &err);
    if (position_ < 0) fail(kErrNeedsSeek, err);
  } else {
    position_ = posix::seek(fd_, 0, SEEK_SET, &err);
    if (position_ < 0) fail(kErrRead, err);
    pending_truncation_ = truncatable_;
  }
}

void Unit::adopt(std::int32_t number, int fd, std::string display_name) {
  number_ = number;
  fd_ = fd;
  full_name_ = std::move(display_name);
  owns_fd_ = false;
  seekable_ = false;
}

void Unit::fail(int error, int sys_errno) const { raise_failure(error, number_, full_name_, sys_errno); }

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
    result = posix::set_lock(fd_, F_UNLCK, kLockedByte, 1);
    locked_ = false;
  }
  if (owns_fd_) {
    const int err = posix::close_fd(fd_);
    if (result == 0) result = err;
  }
  fd_ = -1;
  return result;
}

}  // namespace linex
