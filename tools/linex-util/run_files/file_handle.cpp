/*
 * Gives a descriptor a single owner and carries a failed open as a value instead of an exception.
 * A handle holds a descriptor, an errno value or the type of a file that is not regular; callers
 * test ok() and take the wording from failure(). Both opens turn the system's result into a handle
 * through from(), and open_in_place() then checks what it opened.
 */
#include "linex-util/run_files/file_handle.h"

#include <fcntl.h>

#include <utility>

#include "linex-util/common/system_message.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

// Never waiting, never the controlling terminal, never inherited by a started program (unless
// handed to it, see posix::SpawnFiles).
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

FileHandle from(const posix::Result& opened) {
  return opened.ok() ? FileHandle::adopt(opened.fd()) : FileHandle::failed(opened.error);
}

}  // namespace

FileHandle FileHandle::adopt(int fd) {
  FileHandle h;
  h.fd_ = fd;
  return h;
}

FileHandle FileHandle::failed(int error) {
  FileHandle h;
  h.error_ = error;
  return h;
}

FileHandle FileHandle::not_regular(FileType type) {
  FileHandle h;
  h.not_regular_ = type;
  return h;
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), not_regular_(other.not_regular_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    not_regular_ = other.not_regular_;
  }
  return *this;
}

std::string FileHandle::failure(const std::string& path) const {
  // The type goes first because not_regular() leaves error_ at 0, which would give no useful
  // message.
  if (not_regular_) return path + " " + kind_of_special(*not_regular_);
  return system_message(path, error_);
}

FileHandle::~FileHandle() { (void)close(); }

int FileHandle::close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 even when close reports an error, so a later close() or the destructor cannot
  // close a number the system has since given to another file.
  const posix::Result r = posix::close_fd(std::exchange(fd_, -1));
  return r.error;
}

FileHandle open_to_read(const std::string& path) {
  return from(posix::open_file(path.c_str(), O_RDONLY | kOpenFlags, 0));
}

FileHandle open_in_place(const std::string& path, InPlace how) {
  const int mode = how == InPlace::kEmptied ? O_WRONLY | O_TRUNC : O_RDWR;
  FileHandle h = from(posix::open_file(path.c_str(), mode | O_CREAT | O_NOFOLLOW | kOpenFlags, 0666));
  if (!h.ok()) return h;
  // Asks about the descriptor, not the name, so the answer holds for the opened file even if the
  // name has changed since. On the early returns, h closes the descriptor as it goes.
  if (const PathStatus s = status_of_descriptor(h.fd()); !s.ok()) {
    return FileHandle::failed(s.error);
  } else if (!s.status.regular()) {
    return FileHandle::not_regular(s.status.type);
  }
  // O_NONBLOCK was needed for the open alone here; a kKept handle retains it.
  if (how == InPlace::kEmptied) {
    if (const posix::Result r = posix::clear_nonblocking(h.fd()); !r.ok()) return FileHandle::failed(r.error);
  }
  return h;
}

}  // namespace linex::util
