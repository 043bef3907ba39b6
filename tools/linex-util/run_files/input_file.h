// A file the tool reads, opened and examined once: its descriptor, its size at the open, and
// whether it is a regular file; read through the record streams or a line source. A run file
// opened for writing as well is cut or written back here, in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace linex::util {

class InputFile {
 public:
  // kReadWrite: also for writing, for a caller that locks, cuts or writes back the file.
  enum class Access { kRead, kReadWrite };
  // kFollow: a symbolic link in the file's place is followed, as linex follows it for a unit.
  // kRefuse: such a link is refused ("cannot open for writing PATH: Too many levels of symbolic
  // links"), for a file in a directory the tool manages.
  enum class Links { kFollow, kRefuse };

  // Opens `path`. The open never waits: a FIFO nobody writes opens at once (and is then not a
  // regular file). DataError "cannot read PATH: ..." when it cannot be opened or examined, or
  // is a directory.
  explicit InputFile(std::string path, Access access = Access::kRead, Links links = Links::kFollow);

  // The same for reading, or null when nothing is at `path` (ENOENT). A directory is refused as
  // the system words it: "cannot read PATH: Is a directory".
  static std::unique_ptr<InputFile> open_if_present(const std::string& path);

  // Standard input, read as a stream: neither examined, nor closed at the end.
  struct StandardInput {};
  explicit InputFile(StandardInput);

  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The name in messages: the path, or "standard input".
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

  // Up to `n` bytes from the current position, as many as there are (fewer only at the end of
  // the file). DataError "cannot read PATH: ..." on failure.
  std::size_t read(void* into, std::size_t n);
  // Up to `n` bytes at `offset`, as read() does.
  std::size_t read_at(std::uint64_t offset, void* into, std::size_t n) const;
  // Exactly `n` bytes at `offset`, which the file held when it was opened: DataError "cannot read
  // PATH: file shrank while being read" when they are no longer there.
  void read_exactly_at(std::uint64_t offset, void* into, std::size_t n) const;
  // Up to `n` bytes from the current position, as many as one read gives (0 only at the end):
  // for a stream, whose bytes come as they are written.
  std::size_t read_some(void* into, std::size_t n);
  // A pipe or terminal from here on waits for its data, as a stream is read; a FIFO that no
  // program has opened for writing yet waits for one, as a shell's redirection does.
  void wait_for_data();

  // Cuts the file (opened kReadWrite) to `bytes`, and syncs it when `sync`. DataError "cannot cut
  // PATH: ...".
  void cut_to(std::uint64_t bytes, bool sync);
  // Writes `bytes` over the file's bytes at `offset` (opened kReadWrite), in place, and syncs
  // the file. DataError "cannot write PATH: ...".
  void write_at(std::uint64_t offset, const std::vector<unsigned char>& bytes);
  // Replaces the whole content of the file (opened kReadWrite) by `bytes`, in place. DataError
  // "cannot write PATH: ...".
  void write_back(const std::vector<unsigned char>& bytes);

 private:
  InputFile(std::string path, int fd);
  // Takes the size, type and identity of the open file; DataError for a directory, in the
  // system's words (EISDIR) when `system_words`.
  void examine(bool system_words = false);

  std::string path_;
  int fd_ = -1;
  bool owned_ = true;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  bool fifo_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace linex::util
