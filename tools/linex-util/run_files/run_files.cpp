/*
 * Turns unit numbers into absolute paths, and opens files so that a failure becomes text in the
 * result.
 */
#include "linex-util/run_files/run_files.h"

#include <cstdlib>

#include "linex-util/common/errors.h"
#include "system/unit_name.h"

namespace linex::util {

namespace {

std::string unit_path(std::int32_t unit, const std::string& dir) {
  return absolute_file_name(unit_file_name(unit), std::getenv("HOME"), dir);
}

}  // namespace

RunFiles run_files(const std::string& dir) {
  // The order follows the members of RunFiles, which are filled by position.
  return {unit_path(11, dir), unit_path(12, dir), unit_path(14, dir), unit_path(93, dir)};
}

OpenedFile open_run_file(const std::string& path, InputFile::Access access, InputFile::Links links) {
  OpenedFile opened;
  opened.path = path;
  try {
    opened.file = std::make_unique<InputFile>(path, access, links);
  } catch (const DataError& e) {
    // Only a DataError is turned into text; other exceptions reach the caller, and `file` stays
    // null here.
    opened.error = e.what();
  }
  return opened;
}

}  // namespace linex::util
