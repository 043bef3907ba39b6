// A file the tool reads, opened and examined once: its descriptor, its size at the open, and
// whether it is a regular file. Reading goes through the record streams.
#pragma once

#include <cstdint>
#include <string>

namespace linex::util {

class InputFile {
 public:
  // kReadWrite: also for writing, for a caller that locks or cuts the file.
  enum class Access { kRead, kReadWrite };

  // Opens `path`. The open never waits: a FIFO nobody writes opens at once (and is then not a
  // regular file). DataError "cannot read PATH: ..." when it cannot be opened or examined, or
  // is a directory.
  explicit InputFile(std::string path, Access access = Access::kRead);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Size in bytes when the file was opened; 0 for anything but a regular file.
  std::uint64_t size() const { return size_; }
  bool regular() const { return regular_; }
  // True when `other` is the same regular file (same device and inode: a hard or symbolic link
  // counts), as linex tells two units on one file.
  bool same_regular_file(const InputFile& other) const {
    return regular_ && other.regular_ && device_ == other.device_ && inode_ == other.inode_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace linex::util
