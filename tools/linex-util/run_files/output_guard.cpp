#include "linex-util/run_files/output_guard.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "system/posix_io.h"
#include "linex-util/common/content_look.h"
#include "linex-util/run_files/file_handle.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/record_file.h"

namespace linex::util {

namespace {

// Enough of a file to tell text from binary and to recognise what it is.
constexpr std::size_t kLookedAt = 64 * 1024;

ReplacementProblem unreadable(int error) {
  return {std::string("cannot be read to see what it holds (") + std::strerror(error) + ")", true};
}

// The first bytes of the regular file `path` of `size` bytes, up to kLookedAt; nullopt with the
// errno in `error` when it cannot be read.
std::optional<std::string> head_of(const std::string& path, std::uint64_t size, int& error) {
  const FileHandle f = open_to_read(path);
  if (!f.ok()) {
    error = f.error();
    return std::nullopt;
  }
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLookedAt)), '\0');
  const posix::Result t = posix::pread_full(f.fd(), head.data(), head.size(), 0);
  if (!t.ok()) {
    error = t.error;
    return std::nullopt;
  }
  head.resize(t.bytes());
  return head;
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
  int error = 0;
  const std::optional<std::string> head = head_of(path, size, error);
  if (!head) return unreadable(error);
  const std::string_view bytes(*head);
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

std::optional<std::string> input_named_as(const std::string& output, const std::vector<std::string>& inputs) {
  const std::optional<FileIdentity> out = identity_of(output);
  if (!out) return std::nullopt;
  for (const std::string& in : inputs) {
    const std::optional<FileIdentity> id = in == "-" ? identity_of_descriptor(STDIN_FILENO) : identity_of(in);
    if (id == out) return in == "-" ? std::string("standard input") : in;
  }
  return std::nullopt;
}

std::optional<std::string> pipeline_file_problem(const std::string& path) {
  std::string resolved;
  if (follow_links(path, resolved) != 0) return std::nullopt;
  const std::string via = resolved == path ? "" : "(a symbolic link to " + resolved + ") ";
  for (const std::string& name : {path, resolved}) {
    if (const std::optional<FileKind> kind = kind_by_default_name(name)) {
      return via + "is named as the " + kind_description(*kind) + " of a run directory";
    }
  }
  const PathStatus s = status_of(resolved);
  if (!s.ok() || !s.status.regular() || s.status.size == 0) return std::nullopt;
  int error = 0;
  const std::optional<std::string> head = head_of(resolved, s.status.size, error);
  if (!head) return via + "cannot be read to see what it holds (" + std::strerror(error) + ")";
  if (const std::optional<std::string> kind = run_record_file_kind(*head)) return via + "is " + *kind;
  if (known_foreign_kind(*head)) return std::nullopt;  // an image, a document: an earlier drawing
  if (looks_like_packed_list(*head, s.status.size)) return via + "is a packed line list (binary, 16-byte records)";
  return std::nullopt;
}

}  // namespace linex::util
