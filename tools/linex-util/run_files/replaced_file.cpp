/*
 * Locks a file that is about to be replaced, keeps its descriptor in the object, and words what
 * will be lost from the size seen at construction.
 */
#include "linex-util/run_files/replaced_file.h"

#include <fcntl.h>

#include "system/posix_io.h"
#include "system/run_lock.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"

namespace linex::util {

ReplacedFile::ReplacedFile(const std::string& path, std::optional<LineFileLayout> layout)
    : path_(path), layout_(layout) {
  const PathStatus s = status_of(path);
  // Leaves held_ unset and size_ at 0, so discarded() returns "".
  if (!s.ok() || !s.status.regular()) return;
  // Should the path turn into a pipe after the status check, O_NONBLOCK keeps a read-only open
  // from waiting for a writer.
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  posix::Result opened = posix::open_file(path.c_str(), O_RDONLY | kFlags, 0);
  const bool readable = opened.ok();
  if (!readable) opened = posix::open_file(path.c_str(), O_WRONLY | kFlags, 0);
  if (!opened.ok()) throw DataError("cannot replace " + system_message(path, opened.error));
  // Ownership passes to held_ before anything below can throw, since a throwing constructor still
  // destroys its finished members.
  held_ = FileHandle::adopt(opened.fd());
  const int err = readable ? lock_shared(held_.fd()) : lock_exclusive(held_.fd());
  if (lock_conflict(err)) {
    throw DataError("cannot replace " + path + ": a run is in progress (it is locked by another process)");
  }
  if (err != 0) throw DataError("cannot lock " + system_message(path, err));
  size_ = s.status.size;
}

std::string ReplacedFile::discarded() const {
  if (size_ == 0 || !layout_) return "";
  const std::uint64_t records = whole_records(size_, *layout_);
  const std::uint64_t rest = bytes_after_whole_records(size_, *layout_);
  std::string s = "the " + std::to_string(records) + (records == 1 ? " record of " : " records of ") + path_;
  if (rest > 0) s += " and the " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes") + " after them";
  return s;
}

}  // namespace linex::util
