/*
 * Works on names rather than contents: it removes them, replaces them with links, resolves links
 * and makes names absolute. Calls that return int pass the errno value on, while
 * replace_with_symlink() and absolute_name() throw DataError.
 */
#include "linex-util/run_files/file_names.h"

#include <cerrno>
#include <cstring>

#include "system/posix_io.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_status.h"

namespace linex::util {

int remove_file(const std::string& path) { return posix::remove_file(path.c_str()).error; }

void replace_with_symlink(const std::string& target, const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept. "runs/cur" gives the
  // temporary name "runs/.cur.tmp"; staying in one directory keeps the rename within one file
  // system.
  const std::string base = path.substr(path.find_last_of('/') + 1);
  const std::string temporary = directory_of(path) + "/." + base + ".tmp";
  (void)remove_file(temporary);
  // Creating a symlink fails with EEXIST when the name is taken, so a leftover temporary is
  // removed first; that removal may fail simply because there is none.
  if (const posix::Result r = posix::make_symlink(target.c_str(), temporary.c_str()); !r.ok()) {
    throw DataError("cannot link " + system_message(path, r.error));
  }
  if (const posix::Result r = posix::rename_file(temporary.c_str(), path.c_str()); !r.ok()) {
    (void)remove_file(temporary);
    throw DataError("cannot link " + system_message(path, r.error));
  }
}

int read_symlink(const std::string& path, std::string& target) { return posix::read_link(path.c_str(), target).error; }

int follow_links(const std::string& path, std::string& resolved) {
  constexpr int kMostLinks = 40;  // as the kernel's own limit
  resolved = path;
  // Makes up to 41 looks: a chain of 40 links still resolves, and one more gives ELOOP.
  for (int links = 0; links <= kMostLinks; ++links) {
    const PathStatus s = status_of_entry(resolved);
    if (!s.ok()) return s.error;
    if (s.status.type != FileType::kSymbolicLink) return 0;
    std::string target;
    if (const int error = read_symlink(resolved, target); error != 0) return error;
    if (target.empty()) return ENOENT;
    // "a/l" holding "../b" becomes "a/../b". The ".." stays in the name for the system to resolve.
    resolved = target[0] == '/' ? target : directory_of(resolved) + "/" + target;
  }
  return ELOOP;
}

std::string absolute_name(const std::string& path) {
  std::string full = path;
  // An empty path becomes the working directory plus "/", and the loop below drops that slash.
  if (full.empty() || full[0] != '/') {
    std::string cwd;
    if (const posix::Result r = posix::working_directory(cwd); !r.ok()) {
      throw DataError("cannot find the working directory: " + std::string(std::strerror(r.error)));
    }
    full = cwd + "/" + path;
  }
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

bool is_executable(const std::string& path) { return posix::is_executable(path.c_str()); }

}  // namespace linex::util
