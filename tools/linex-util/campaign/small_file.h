// Reading a small text file (a manifest, a windows CSV, an outcome) whole.
#pragma once

#include <optional>
#include <string>

namespace linex::util {

// The file's bytes. DataError "cannot read PATH: ..." when it cannot be read.
std::string read_small_file(const std::string& path);

// The same, or nothing when the file does not exist.
std::optional<std::string> read_small_file_if_present(const std::string& path);

}  // namespace linex::util
