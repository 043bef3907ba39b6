#include "linex-util/run_files/output_guard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "linex-util/common/content_look.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

// Enough of a file to tell text from binary and to recognise what it is.
constexpr std::size_t kLookedAt = 64 * 1024;

// An open descriptor, closed when it goes.
class Opened {
 public:
  explicit Opened(const std::string& path) {
    const posix::Result r = posix::open_file(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    fd_ = r.ok() ? r.fd() : -1;
    error_ = r.error;
  }
  ~Opened() {
    if (fd_ >= 0) (void)posix::close_fd(fd_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

FileIdentity identity_of_status(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string kind_of_special(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a pipe (FIFO), not a file";
  if (S_ISCHR(mode)) return "is a character device, not a file";
  if (S_ISBLK(mode)) return "is a block device, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  return "is not a regular file";
}

}  // namespace

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  struct stat st {};
  if (!posix::status_of(fd, &st).ok()) return std::nullopt;
  return identity_of_status(st);
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (!posix::status_of_path(path.c_str(), &st).ok()) return std::nullopt;
  return identity_of_status(st);
}

std::optional<ReplacedFile> replaced_file_problem(const std::string& path) {
  struct stat st {};
  if (const posix::Result r = posix::status_of_path(path.c_str(), &st); !r.ok()) {
    // Nothing there (a dangling symbolic link is replaced like a missing file), or what the
    // writing of the output will report.
    if (r.error == ENOENT) return std::nullopt;
    return ReplacedFile{std::string("cannot be examined (") + std::strerror(r.error) + ")", true};
  }
  if (!S_ISREG(st.st_mode)) return ReplacedFile{kind_of_special(st.st_mode), false};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return std::nullopt;
  const Opened f(path);
  if (f.fd() < 0) {
    return ReplacedFile{std::string("cannot be read to see what it holds (") + std::strerror(f.error()) + ")", true};
  }
  std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLookedAt)));
  const posix::Result t = posix::pread_full(f.fd(), head.data(), head.size(), 0);
  if (!t.ok()) return ReplacedFile{std::string("cannot be read to see what it holds (") + std::strerror(t.error) + ")", true};
  const std::string_view bytes(head.data(), t.bytes());
  if (const std::optional<std::string> kind = known_foreign_kind(bytes)) return ReplacedFile{"looks like " + *kind, true};
  if (looks_like_packed_list(bytes, size)) return std::nullopt;
  if (reads_as_text(bytes)) return ReplacedFile{"reads as text (" + std::to_string(size) + " bytes), not a packed line list", true};
  if (size % 16 != 0) {
    return ReplacedFile{"is " + std::to_string(size) + " bytes long, not a multiple of 16: not a packed line list", true};
  }
  // Binary, of a size a packed list has: taken for one (perhaps unsorted, or of another tool).
  return std::nullopt;
}

}  // namespace linex::util
