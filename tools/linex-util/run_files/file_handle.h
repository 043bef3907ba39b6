// An open descriptor of the tool's own, closed when it goes, and the opens that give one: a file
// to read, and a file written where it stands. Both never wait (a FIFO nobody writes, or nobody
// reads, does not hold the tool up) and never make a terminal the tool's controlling terminal.
#pragma once

#include <optional>
#include <string>

#include "linex-util/run_files/file_status.h"

namespace linex::util {

class FileHandle {
 public:
  FileHandle() = default;
  // Takes over `fd`.
  static FileHandle adopt(int fd);
  // A handle that holds no descriptor, only why: `error` is the errno value of the failed open.
  static FileHandle failed(int error);
  // A handle that holds no descriptor because what was opened is no regular file (`type`).
  static FileHandle not_regular(FileType type);

  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  // Why the open failed, in words that start with `path`: "PATH: Too many levels of symbolic
  // links", "PATH is a pipe (FIFO), not a file".
  std::string failure(const std::string& path) const;

  // Closes the descriptor now: 0, or the errno value close reported.
  int close();

 private:
  int fd_ = -1;
  int error_ = 0;
  std::optional<FileType> not_regular_;
};

// Opens `path` to read it (a symbolic link followed).
FileHandle open_to_read(const std::string& path);

// How a file written in place is opened.
enum class InPlace {
  kEmptied,  // for writing only, its old bytes gone: what a run writes on its standard output
  kKept,     // for reading and writing, its bytes kept: a file held for its lock
};

// Opens `path` to write it where it stands, creating it when missing (mode 0666 less the umask):
// for a file that cannot be written beside and renamed into place because others hold it open
// (a run's standard output, a lock). A symbolic link in its place is refused (ELOOP), never
// followed, so nothing is ever written through a link planted among the tool's files; so is
// anything but a regular file (a FIFO, a device), which the open never waits on. The descriptor
// of an emptied file transfers data in the usual, waiting, way.
FileHandle open_in_place(const std::string& path, InPlace how);

}  // namespace linex::util
