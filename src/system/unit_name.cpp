/*
 * Takes a unit's file name from the environment or a default, and makes names absolute in two
 * steps: HOME for a leading "~/", then the working directory if the result is still relative.
 * resolve_file_name() fetches both inputs; absolute_file_name() only combines them.
 */
#include "system/unit_name.h"

#include <cstdlib>
#include <optional>

#include "system/posix_io.h"

namespace linex {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string unit_file_name(std::int32_t unit) {
  const std::string unit_digits = std::to_string(unit);
  // Unit 7 reads FORT7, without zero padding; a value of blanks gives an empty name, not fort.7.
  if (const char* value = std::getenv(("FORT" + unit_digits).c_str())) {
    return std::string(trim_blanks(value));
  }
  return "fort." + unit_digits;
}

namespace {

// The name with a leading "~/" replaced by HOME and the slash.
std::string substitute_home(std::string_view name, const char* home) {
  if (name.size() >= 2 && name[0] == '~' && name[1] == '/') {
    std::string full = home ? home : "";
    // Keeps the slash: "~/a" becomes "/h/a" with HOME=/h, and "/a" without HOME.
    full.append(name.substr(1));
    return full;
  }
  return std::string(name);
}

bool is_absolute(std::string_view name) { return !name.empty() && name.front() == '/'; }

std::string prefix_cwd(std::string name, std::string_view cwd) {
  if (is_absolute(name)) return name;
  std::string full(cwd);
  full.push_back('/');
  full.append(name);
  return full;
}

}  // namespace

std::string absolute_file_name(std::string_view name, const char* home, std::string_view cwd) {
  return prefix_cwd(substitute_home(name, home), cwd);
}

std::optional<std::string> resolve_file_name(std::string_view name, int* cwd_errno) {
  const char* home = std::getenv("HOME");
  // Tested after substitution, so "~/a" needs no working directory unless HOME is itself relative
  // or empty.
  if (is_absolute(substitute_home(name, home))) return absolute_file_name(name, home, "");
  std::string cwd;
  if (const posix::Result r = posix::working_directory(cwd); !r.ok()) {
    if (cwd_errno) *cwd_errno = r.error;
    return std::nullopt;
  }
  return absolute_file_name(name, home, cwd);
}

}  // namespace linex
