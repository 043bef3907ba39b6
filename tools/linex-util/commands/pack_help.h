// pack's help and its one-line summary, written from the table of readers: the usage line of
// every option, and each kind of input's lines.
#pragma once

#include <string>
#include <vector>

#include "linex-util/readers/line_list_readers.h"

namespace linex::util {

// pack's own options beyond --format (the readers' ones are in their table).
struct PackOption {
  const char* name;
  UsageGroup group;
};
inline constexpr PackOption kPackOptions[] = {
    {"keep-duplicates", UsageGroup::kKept}, {"force", UsageGroup::kOutput}, {"allow-empty", UsageGroup::kOutput}};

// `words` one after the other, `between` between them.
std::string word_list(const std::vector<const char*>& words, const char* between);

// The names of the kinds of input, the values of --format, in the table's order.
std::vector<const char*> format_names();

// The text of `linex-util pack --help`, and its line in `linex-util help`.
const std::string& pack_help_text();
const std::string& pack_command_summary();

}  // namespace linex::util
