// What the system says about a file: its type, size, modification time, permission bits and
// identity, looked up by name (a symbolic link followed, or the entry itself) or for an open
// descriptor. Every look at a file's status in the tool goes through here.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace linex::util {

enum class FileType { kRegular, kDirectory, kSymbolicLink, kFifo, kCharacterDevice, kBlockDevice, kSocket, kOther };

// A file as the system knows it: two names for one file (hard or symbolic links) have one
// identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileType type = FileType::kOther;
  std::uint64_t size = 0;         // bytes
  std::int64_t mtime_ns = 0;      // modification time, ns since the epoch
  std::uint32_t permissions = 0;  // the permission bits, 07777 at most
  std::uint64_t names = 1;        // directory entries (hard links) that name the file
  FileIdentity identity;

  bool regular() const { return type == FileType::kRegular; }
  bool directory() const { return type == FileType::kDirectory; }
};

// A look at a name: the status found, or the errno value that stopped the look (ENOENT: nothing
// there, or a symbolic link that leads nowhere when it was followed).
struct PathStatus {
  int error = 0;
  FileStatus status;

  bool ok() const { return error == 0; }
  bool missing() const { return error == ENOENT; }
};

// The file `path` names, a symbolic link followed (stat).
PathStatus status_of(const std::string& path);

// The directory entry `path` names, a symbolic link not followed (lstat).
PathStatus status_of_entry(const std::string& path);

// The open file `fd` (fstat).
PathStatus status_of_descriptor(int fd);

// True when `path` names an existing directory entry of any type (a dangling symbolic link
// included).
bool path_exists(const std::string& path);

// What a file that is not a regular file is, in words that follow its name: "is a directory",
// "is a pipe (FIFO), not a file", ...
std::string kind_of_special(FileType type);

}  // namespace linex::util
