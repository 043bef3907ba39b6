// Fuzzes the rule that names a unit's file. Input: up to four fields separated by NUL bytes:
// the name (an environment value), HOME (absent when there is no second field), the working
// directory, and a value for FORT77 that goes through the process environment. Checks the rule's
// contract on each: blanks trimmed and nothing else, "~/" replaced by HOME, a relative name put
// under the working directory with one slash, an absolute name kept as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "system/unit_name.h"

namespace {

using linex::fuzzing::check;

std::vector<std::string> fields_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(static_cast<char>(data[i]));
    }
  }
  return fields;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void check_trim(std::string_view value) {
  const std::string_view t = linex::trim_blanks(value);
  check(t.empty() || (t.front() != ' ' && t.back() != ' '), "no blank left at either end");
  const std::size_t lead = value.find_first_not_of(' ');
  if (lead == std::string_view::npos) {
    check(t.empty(), "a value of blanks only trims to nothing");
    return;
  }
  check(t.data() == value.data() + lead, "only leading blanks are dropped in front");
  check(value.substr(lead + t.size()).find_first_not_of(' ') == std::string_view::npos,
        "only trailing blanks are dropped behind");
  check(linex::trim_blanks(t) == t, "trimming twice changes nothing");
}

void check_absolute(const std::string& name, const char* home, const std::string& cwd) {
  const std::string full = linex::absolute_file_name(name, home, cwd);
  if (starts_with(name, "/")) {
    check(full == name, "an absolute name is kept as it is");
    return;
  }
  std::string substituted = name;
  if (starts_with(name, "~/")) {
    substituted = std::string(home ? home : "") + name.substr(1);
    check(ends_with(full, name.substr(1)), "the part after the tilde is kept");
  }
  if (starts_with(substituted, "/")) {
    check(full == substituted, "HOME that makes the name absolute is all that is added");
  } else {
    check(full == cwd + "/" + substituted, "a relative name goes under the working directory");
  }
  if (starts_with(cwd, "/")) check(starts_with(full, "/"), "the full name is absolute");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> f = fields_of(data, size);
  const std::string& name = f[0];
  const char* home = f.size() > 1 ? f[1].c_str() : nullptr;
  const std::string cwd = f.size() > 2 ? f[2] : "/data/run";

  check_trim(name);
  check_absolute(name, home, cwd);
  check_absolute(std::string(linex::trim_blanks(name)), home, cwd);

  if (f.size() > 3) {
    ::setenv("FORT77", f[3].c_str(), 1);
    check(linex::unit_file_name(77) == linex::trim_blanks(f[3]), "FORT77 names unit 77's file, trimmed");
  } else {
    ::unsetenv("FORT77");
    check(linex::unit_file_name(77) == "fort.77", "without FORT77 the file is fort.77");
  }
  return 0;
}
