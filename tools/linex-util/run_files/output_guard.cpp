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
    if (s.missing()) {
      // A symbolic link that leads nowhere would have the output written nobody knows where.
      if (const PathStatus entry = status_of_entry(path); entry.ok() && entry.status.type == FileType::kSymbolicLink) {
        return ReplacementProblem{"is a symbolic link that leads nowhere", false};
      }
      return std::nullopt;
    }
    return ReplacementProblem{std::string("cannot be examined (") + std::strerror(s.error) + ")", true};
  }
  // A pipe, a terminal or a character device is written to as a stream, and loses nothing.
  if (s.status.type == FileType::kFifo || s.status.type == FileType::kCharacterDevice) return std::nullopt;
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
