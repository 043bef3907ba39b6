/*
 * Wraps directory calls in two styles: functions that hand back an errno value for the caller to
 * judge, and functions that turn a failure into a DataError naming the path. Every creation ends
 * in make_directory(), and the others add to it: missing parents, tolerance of an existing entry,
 * or a check of what holds the name. sync_directory_of() opens a directory for a single sync,
 * while FileSystemSync keeps its descriptor for its lifetime so that sync() can be called
 * repeatedly.
 */
#include "linex-util/run_files/directories.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "system/posix_io.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"

namespace linex::util {

namespace {

// The directory above `path` ("" when it names none): what lies before its last slash, trailing
// slashes dropped first.
std::string parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "a/b//" has become "a/b" by now and gives "a". "/" is left whole by the size test above and
  // gives itself, which the caller has to recognise.
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 once `path` is a directory, or the errno value that stands in the way.
int make_directories_below(const std::string& path) {
  // The full path is tried first, and the recursion climbs only while ENOENT reports a missing
  // parent. With only "a" present, "a/b/c" fails, "a/b" is made, and then "a/b/c" is tried again.
  int error = make_directory(path);
  if (error == ENOENT) {
    const std::string parent = parent_of(path);
    // Ends the recursion: a name without a slash has the parent "", and "/" is its own parent, so
    // no level above is left to make.
    if (parent.empty() || parent == path) return error;
    if (const int above = make_directories_below(parent); above != 0) return above;
    error = make_directory(path);
  }
  // This also covers a directory that another process made in the meantime. The lookup follows
  // links, so a link to a directory counts as success.
  if (error == EEXIST) {
    const PathStatus there = status_of(path);
    if (there.ok()) return there.status.directory() ? 0 : ENOTDIR;
    return EEXIST;  // a symbolic link that leads nowhere
  }
  return error;
}

}  // namespace

// Unlike parent_of(), this does not drop trailing slashes: "a/b/" gives "a/b", not "a".
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int make_directory(const std::string& path) { return posix::make_directory(path.c_str(), 0777).error; }

void make_directory_if_missing(const std::string& path) {
  if (const int error = make_directory(path); error != 0 && error != EEXIST) {
    throw DataError("cannot create directory " + system_message(path, error));
  }
}

std::optional<std::string> not_a_managed_directory(const std::string& path) {
  const PathStatus s = status_of_entry(path);
  if (!s.ok()) return std::string(std::strerror(s.error));
  // Tested before the directory check because the lookup did not follow the link: its type is the
  // link's own, even when it leads to a directory.
  if (s.status.type == FileType::kSymbolicLink) {
    return "is a symbolic link, which is not followed out of the directories the tool manages";
  }
  if (!s.status.directory()) return kind_of_special(s.status.type) + ", not a directory";
  return std::nullopt;
}

void make_managed_directory(const std::string& path) {
  // Made first and examined afterwards, so the check covers an entry that was already there, which
  // the call above it accepts whatever its type.
  make_directory_if_missing(path);
  if (const std::optional<std::string> why = not_a_managed_directory(path)) {
    throw DataError("cannot use " + path + ": " + *why);
  }
}

void make_directories(const std::string& path) {
  const int error = path.empty() ? EINVAL : make_directories_below(path);
  if (error != 0) throw DataError("cannot create directory " + system_message(path, error));
}

std::vector<std::string> directory_names(const std::string& path) {
  std::vector<std::string> names;
  if (const posix::Result r = posix::list_directory(path.c_str(), names); !r.ok()) {
    throw DataError("cannot read " + system_message(path, r.error));
  }
  return names;
}

int remove_directory(const std::string& path) { return posix::remove_directory(path.c_str()).error; }

int sync_directory_of(const std::string& path) {
  const posix::Result opened = posix::open_file(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (!opened.ok()) return opened.error;
  // The result is held until the descriptor is closed, so a failed sync does not leak it.
  const posix::Result synced = posix::sync_to_disk(opened.fd());
  (void)posix::close_fd(opened.fd());
  return synced.ok() || synced.error == EINVAL ? 0 : synced.error;
}

FileSystemSync::FileSystemSync(const std::string& dir) {
  const posix::Result opened = posix::open_file(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // A throw here leaves nothing to close: the destructor does not run for an object whose
  // constructor failed.
  if (!opened.ok()) throw DataError("cannot open " + system_message(dir, opened.error));
  fd_ = opened.fd();
}

FileSystemSync::~FileSystemSync() { (void)posix::close_fd(fd_); }

int FileSystemSync::sync() { return posix::sync_file_system(fd_).error; }

}  // namespace linex::util
