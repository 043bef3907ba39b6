#include "linex-util/run_files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/output_file.h"
#include "system/posix_io.h"

namespace linex::util {

InputFile::InputFile(std::string path, Access access) : path_(std::move(path)) {
  const int mode = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
  const posix::Result opened = posix::open_file(path_.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (!opened.ok()) {
    const char* what = access == Access::kReadWrite ? "cannot open for writing " : "cannot read ";
    throw DataError(what + system_message(path_, opened.error));
  }
  fd_ = opened.fd();
  struct stat st {};
  if (const posix::Result r = posix::status_of(fd_, &st); !r.ok()) {
    (void)posix::close_fd(fd_);
    throw DataError("cannot read " + system_message(path_, r.error));
  }
  if (S_ISDIR(st.st_mode)) {
    (void)posix::close_fd(fd_);
    throw DataError("cannot read " + path_ + ": is a directory");
  }
  regular_ = S_ISREG(st.st_mode);
  size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
}

InputFile::~InputFile() {
  if (fd_ >= 0) (void)posix::close_fd(fd_);
}

}  // namespace linex::util
