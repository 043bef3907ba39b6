/*
 * Turns the system's stat results into the tool's own PathStatus. The three lookups differ only in
 * the posix call they make; each hands its result and the filled struct stat to one conversion, so
 * type, time and identity mean the same however a file was looked up.
 */
#include "linex-util/run_files/file_status.h"

#include <sys/stat.h>

#include "system/posix_io.h"

namespace linex::util {

namespace {

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISLNK(mode)) return FileType::kSymbolicLink;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISCHR(mode)) return FileType::kCharacterDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kOther;
}

// On a failed look `st` is not read: the status keeps its defaults, so its type is kOther and both
// regular() and directory() are false.
PathStatus status_from(const posix::Result& r, const struct stat& st) {
  PathStatus s;
  s.error = r.error;
  if (!r.ok()) return s;
  s.status.type = type_of(st.st_mode);
  s.status.size = static_cast<std::uint64_t>(st.st_size);
  // Widened before multiplying, so the product is 64-bit whatever the width of time_t: 2 s and 5
  // ns give 2,000,000,005.
  s.status.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // Drops the file type bits that st_mode also carries: 0100644 becomes 0644.
  s.status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  s.status.names = static_cast<std::uint64_t>(st.st_nlink);
  s.status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return s;
}

}  // namespace

PathStatus status_of(const std::string& path) {
  struct stat st {};
  const posix::Result r = posix::status_of_path(path.c_str(), &st);
  return status_from(r, st);
}

PathStatus status_of_entry(const std::string& path) {
  struct stat st {};
  const posix::Result r = posix::status_of_entry(path.c_str(), &st);
  return status_from(r, st);
}

PathStatus status_of_descriptor(int fd) {
  struct stat st {};
  const posix::Result r = posix::status_of(fd, &st);
  return status_from(r, st);
}

// Any error gives false, not ENOENT alone: an entry below a directory that may not be searched
// counts as absent.
bool path_exists(const std::string& path) { return status_of_entry(path).ok(); }

std::string kind_of_special(FileType type) {
  switch (type) {
    case FileType::kDirectory: return "is a directory";
    case FileType::kFifo: return "is a pipe (FIFO), not a file";
    case FileType::kCharacterDevice: return "is a character device, not a file";
    case FileType::kBlockDevice: return "is a block device, not a file";
    case FileType::kSocket: return "is a socket, not a file";
    // kRegular, kSymbolicLink and kOther share the general wording below.
    default: break;
  }
  return "is not a regular file";
}

}  // namespace linex::util
