#include "linex-util/run_files/output_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/line_records.h"
#include "system/posix_io.h"
#include "linex-util/common/content_look.h"
#include "linex-util/run_files/file_handle.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

// Enough of a file to tell text from binary and to recognise what it is.
constexpr std::size_t kLookedAt = 64 * 1024;

ReplacementProblem unreadable(int error) {
  return {std::string("cannot be read to see what it holds (") + std::strerror(error) + ")", true};
}

}  // namespace

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  const PathStatus s = status_of_descriptor(fd);
  if (!s.ok()) return std::nullopt;
  return s.status.identity;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  const PathStatus s = status_of(path);
  if (!s.ok()) return std::nullopt;
  return s.status.identity;
}

std::optional<ReplacementProblem> replacement_problem(const std::string& path) {
  const PathStatus s = status_of(path);
  if (!s.ok()) {
    // Nothing there (a dangling symbolic link is replaced like a missing file), or what the
    // writing of the output will report.
    if (s.missing()) return std::nullopt;
    return ReplacementProblem{std::string("cannot be examined (") + std::strerror(s.error) + ")", true};
  }
  if (!s.status.regular()) return ReplacementProblem{kind_of_special(s.status.type), false};
  const std::uint64_t size = s.status.size;
  if (size == 0) return std::nullopt;
  const FileHandle f = open_to_read(path);
  if (!f.ok()) return unreadable(f.error());
  std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLookedAt)));
  const posix::Result t = posix::pread_full(f.fd(), head.data(), head.size(), 0);
  if (!t.ok()) return unreadable(t.error);
  const std::string_view bytes(head.data(), t.bytes());
  if (const std::optional<std::string> kind = known_foreign_kind(bytes)) {
    return ReplacementProblem{"looks like " + *kind, true};
  }
  if (looks_like_packed_list(bytes, size)) return std::nullopt;
  if (reads_as_text(bytes)) {
    return ReplacementProblem{"reads as text (" + std::to_string(size) + " bytes), not a packed line list", true};
  }
  if (size % PackedLine::kSize != 0) {
    return ReplacementProblem{
        "is " + std::to_string(size) + " bytes long, not a multiple of 16: not a packed line list", true};
  }
  // Binary, of a size a packed list has: taken for one (perhaps unsorted, or of another tool).
  return std::nullopt;
}

}  // namespace linex::util
