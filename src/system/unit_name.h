// The rule that turns a unit number into the full name of its file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linex {

// Longest full file name a unit accepts, in bytes; a longer one is a file name error (43).
inline constexpr std::size_t kMaxFullNameBytes = 4096;

// The name a unit's file goes by before it is made absolute: the value of the environment
// variable FORTnn (nn = the unit number in decimal) with leading and trailing blanks dropped,
// or "fort.nn" when that variable is not set. Reads the environment.
std::string unit_file_name(std::int32_t unit);

// Makes a name absolute: a leading "~/" takes the value of HOME (nothing when HOME is unset) in
// place of the tilde; a name that then does not begin with '/' is prefixed with `cwd` and one
// slash, also when `cwd` is "/". Pure: the caller passes HOME and the working directory.
std::string absolute_file_name(std::string_view name, const char* home, std::string_view cwd);

// Trims leading and trailing blanks (space characters) from an environment value.
std::string_view trim_blanks(std::string_view s);

// absolute_file_name() with the process's HOME and current working directory (read only when the
// name is relative). Empty optional when the working directory cannot be determined;
// `cwd_errno` then holds the reason.
std::optional<std::string> resolve_file_name(std::string_view name, int* cwd_errno);

}  // namespace linex
