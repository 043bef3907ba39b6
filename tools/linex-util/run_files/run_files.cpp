/*
 * Turns a run directory into its unit paths, opens a path into a value that holds either the file
 * or the reason it failed, and tells whether a name still leads straight to what was opened. An
 * OpenedFile passes from open_run_file() to linked_in_place(), which sets the name's present state
 * against the descriptor held since the open.
 */
#include "linex-util/run_files/run_files.h"

#include <cstdlib>

#include "linex-util/common/errors.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "system/unit_name.h"

namespace linex::util {

namespace {

std::string unit_path(std::int32_t unit, const std::string& dir) {
  return absolute_file_name(unit_file_name(unit), std::getenv("HOME"), dir);
}

}  // namespace

RunFiles run_files(const std::string& dir) {
  return {unit_path(11, dir), unit_path(12, dir), unit_path(14, dir), unit_path(93, dir)};
}

OpenedFile open_run_file(const std::string& path, InputFile::Access access, InputFile::Links links) {
  OpenedFile opened;
  opened.path = path;
  try {
    // Only a DataError becomes the stored message; any other exception reaches the caller.
    opened.file = std::make_unique<InputFile>(path, access, links);
  } catch (const DataError& e) {
    opened.error = e.what();
  }
  return opened;
}

std::optional<std::string> symbolic_link_words(const std::string& path) {
  const PathStatus entry = status_of_entry(path);
  if (!entry.ok() || entry.status.type != FileType::kSymbolicLink) return std::nullopt;
  std::string target;
  // Falls back on the link's own text when following fails, and on "?" when that cannot be read
  // either.
  if (follow_links(path, target) != 0 && read_symlink(path, target) != 0) target = "?";
  return path + " is a symbolic link to " + target;
}

std::optional<std::string> linked_in_place(const OpenedFile& f) {
  if (!f.file) return std::nullopt;
  if (std::optional<std::string> link = symbolic_link_words(f.path)) return link;
  const PathStatus now = status_of_entry(f.path);
  const PathStatus opened = status_of_descriptor(f.file->fd());
  if (!now.ok() || !opened.ok() || now.status.identity != opened.status.identity) {
    return f.path + " no longer names the file opened (it was moved or replaced meanwhile)";
  }
  return std::nullopt;
}

}  // namespace linex::util
