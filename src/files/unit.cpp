#include "files/unit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "files/error_numbers.h"
#include "files/failure.h"
#include "files/system_errors.h"
#include "format/record_frame.h"
#include "format/write_batches.h"
#include "system/posix_io.h"
#include "system/run_lock.h"
#include "system/unit_name.h"

namespace linex {

namespace {

// O_NONBLOCK only keeps open() from waiting for a writer when the file is a FIFO; transfers are
// blocking, so it is cleared right after the open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The byte of the line list that runs lock shared and a writer of the list locks exclusively.
constexpr std::int64_t kLockedByte = 1;

// A pipe, a socket or a terminal cannot be positioned.
bool is_seekable(int fd, const struct stat& st) {
  return !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || posix::is_terminal(fd));
}

}  // namespace

void Unit::connect(std::int32_t number, const std::string& name, const ConnectSettings& settings) {
  number_ = number;
  resolve_full_name(name);
  open_file(settings);
  const struct stat st = examine();
  refuse_same_file(st, settings.distinct_from);
  // Only a regular file has a length to cut; a device such as /dev/null keeps its own.
  truncatable_ = S_ISREG(st.st_mode);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // A FIFO opened read-write is a reader of itself: with nobody else reading, its writes would
  // fill it and then wait forever. It is written only while someone reads it.
  if (S_ISFIFO(st.st_mode) && settings.access == ConnectSettings::Access::kReadWrite && !read_only_ &&
      !settings.require_seekable) {
    reopen_fifo_write_only();
  }
  if (const posix::Result r = posix::clear_nonblocking(fd_); !r.ok()) fail(kErrOpenFailure, r.error);
  if (settings.shared_lock) take_shared_lock();
  if (settings.run_lock) take_run_lock(st);
  seekable_ = is_seekable(fd_, st);
  if (settings.require_seekable && !seekable_) fail(kErrOrganization);
  position_after_connect(settings.position);
  if (settings.line_file) require_whole_line_file(*settings.line_file);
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
  posix::Result opened;
  if (settings.access == ConnectSettings::Access::kReadOnly) {
    opened = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0);
  } else {
    const int create = settings.create ? O_CREAT : 0;
    opened = posix::open_file(full_name_.c_str(), O_RDWR | create | kOpenFlags, 0666);
    if (!opened.ok() && is_permission_error(opened.error)) {
      opened = posix::open_file(full_name_.c_str(), O_RDONLY | kOpenFlags, 0);
      read_only_ = opened.ok();
    }
  }
  fd_ = opened.fd();
  if (!opened.ok()) fail(open_error_number(opened.error), opened.error);
  owns_fd_ = true;
}

// Opened write only, a FIFO without a reader fails at once with ENXIO (42).
void Unit::reopen_fifo_write_only() {
  (void)posix::close_fd(fd_);
  const posix::Result opened = posix::open_file(full_name_.c_str(), O_WRONLY | kOpenFlags, 0);
  fd_ = opened.fd();
  if (!opened.ok()) fail(open_error_number(opened.error), opened.error);
}

struct stat Unit::examine() const {
  struct stat st {};
  if (const posix::Result r = posix::status_of(fd_, &st); !r.ok()) fail(kErrCannotStat, r.error);
  return st;
}

void Unit::refuse_same_file(const struct stat& st, const std::vector<const Unit*>& others) const {
  if (!S_ISREG(st.st_mode)) return;  // devices such as /dev/null may serve several units
  for (const Unit* other : others) {
    if (other->connected() && other->truncatable_ && other->device_ == st.st_dev && other->inode_ == st.st_ino) {
      fail(kErrSameFile);
    }
  }
}

void Unit::take_shared_lock() {
  if (const posix::Result r = posix::set_lock(fd_, F_RDLCK, kLockedByte, 1); !r.ok()) {
    fail(r.error == EACCES || r.error == EAGAIN ? kErrLocked : kErrOpenFailure, r.error);
  }
  locked_ = true;
}

// Another run, or a repair, holding the lock works on the same files: refused before anything is
// read or written. A unit connected read only never writes and takes no lock.
void Unit::take_run_lock(const struct stat& st) {
  if (!S_ISREG(st.st_mode) || read_only_) return;
  if (const int err = lock_exclusive(fd_); err != 0) fail(lock_conflict(err) ? kErrLocked : kErrOpenFailure, err);
}

void Unit::position_after_connect(ConnectSettings::Position position) {
  if (!seekable_ || position == ConnectSettings::Position::kNone) return;
  if (position == ConnectSettings::Position::kEnd) {
    const posix::Result at = posix::seek(fd_, 0, SEEK_END);
    position_ = at.value;
    if (!at.ok()) fail(kErrNeedsSeek, at.error);
  } else {
    const posix::Result at = posix::seek(fd_, 0, SEEK_SET);
    position_ = at.value;
    if (!at.ok()) fail(kErrRead, at.error);
    pending_truncation_ = truncatable_;
  }
}

// A killed run can leave a line file ending in part of a record; appended to, every record after
// the tear would be lost to its readers. One read of the last record tells (line_file_shape.h),
// however large the file. Pipes and devices have no end to examine.
void Unit::require_whole_line_file(LineFileLayout layout) const {
  if (!truncatable_) return;
  const auto size = static_cast<std::uint64_t>(position_);
  std::array<unsigned char, kFullRecordBytes> last{};
  static_assert(kFullRecordBytes >= kCompactRecordBytes);
  if (layout.record_bytes() > last.size()) fail(kErrEndOfFile);
  if (bytes_after_whole_records(size, layout) == 0 && size > 0) {
    const auto n = static_cast<std::size_t>(layout.record_bytes());
    const posix::Result t = posix::pread_full(fd_, last.data(), n, static_cast<std::int64_t>(last_record_offset(size, layout)));
    if (!t.ok()) fail(kErrRead, t.error);
    if (t.bytes() < n) fail(kErrEndOfFile);
  }
  if (!whole_end(size, last.data(), layout)) fail(kErrEndOfFile);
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
  if (pending_truncation_) {
    write_over(bytes, n);
    return;
  }
  const posix::Result t = posix::write_full(fd_, bytes, n);
  if (!t.ok()) {
    // An unbuffered run leaves whole records only: cut off whatever part of this one got out.
    if (seekable_ && owns_fd_ && t.bytes() > 0) (void)posix::truncate_at(fd_, position_);
    fail(kErrWrite, t.error);
  }
  position_ += static_cast<std::int64_t>(n);
}

posix::Result Unit::append(const void* bytes, std::size_t n) {
  const posix::Result t = posix::write_full(fd_, bytes, n);
  position_ += t.value;
  return t;
}

bool Unit::cut_back_to(std::int64_t length) {
  if (!seekable_) return false;
  position_ = length;
  (void)posix::truncate_at(fd_, length);
  return true;
}

// The record goes over the old bytes first and the file is cut only after it is whole, so a
// failed write can put the old bytes back and the file keeps its old content: the run header
// keeps its window and every carried field even when its rewrite fails.
void Unit::write_over(const void* bytes, std::size_t n) {
  struct stat st {};
  if (const posix::Result r = posix::status_of(fd_, &st); !r.ok()) fail(kErrWrite, r.error);
  const std::int64_t old_size = st.st_size;
  const std::int64_t overlap = std::clamp<std::int64_t>(old_size - position_, 0, static_cast<std::int64_t>(n));
  std::vector<unsigned char> old_bytes(static_cast<std::size_t>(overlap));
  const posix::Result saved = posix::pread_full(fd_, old_bytes.data(), old_bytes.size(), position_);
  if (!saved.ok() || saved.bytes() < old_bytes.size()) fail(kErrWrite, saved.error);

  const posix::Result t = posix::write_full(fd_, bytes, n);  // the descriptor's offset is position_
  if (!t.ok()) {
    const bool restored = put_back(old_bytes, old_size, t.bytes());
    Failure failure = failure_here(kErrWrite, number_, full_name_, t.error);
    failure.damaged = !restored;
    throw failure;
  }
  position_ += static_cast<std::int64_t>(n);
  if (const posix::Result r = posix::truncate_at(fd_, position_); !r.ok()) fail(kErrWrite, r.error);
  pending_truncation_ = false;
}

// Undoes a write_over() whose write stopped after `written` bytes: puts back the old bytes it
// went over (only those: the bytes after it were never touched, and may lie beyond a file size
// limit that refuses any write there) and cuts what it added past the old end. Then reads the
// file back: true when it holds its old content again, whatever the steps reported.
bool Unit::put_back(const std::vector<unsigned char>& old_bytes, std::int64_t old_size, std::size_t written) {
  const std::size_t overwritten = std::min(written, old_bytes.size());
  (void)posix::pwrite_full(fd_, old_bytes.data(), overwritten, position_);
  if (position_ + static_cast<std::int64_t>(written) > old_size) (void)posix::truncate_at(fd_, old_size);

  struct stat st {};
  if (!posix::status_of(fd_, &st).ok() || st.st_size != old_size) return false;
  std::vector<unsigned char> now(old_bytes.size());
  const posix::Result t = posix::pread_full(fd_, now.data(), now.size(), position_);
  return t.ok() && t.bytes() == now.size() && now == old_bytes;
}

void Unit::rewind() {
  if (const posix::Result r = posix::seek(fd_, 0, SEEK_SET); !r.ok()) fail(kErrRewind, r.error);
  position_ = 0;
  pending_truncation_ = truncatable_;
}

int Unit::close() {
  if (fd_ < 0) return 0;
  int result = 0;
  if (locked_) {
    result = posix::set_lock(fd_, F_UNLCK, kLockedByte, 1).error;
    locked_ = false;
  }
  if (owns_fd_) {
    const int err = posix::close_fd(fd_).error;
    if (result == 0) result = err;
  }
  fd_ = -1;
  return result;
}

}  // namespace linex
