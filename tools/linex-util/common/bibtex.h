// The entries of a BibTeX file, as VALD mails them on request: each "@type{KEY, ...}" (or with
// parentheses) with its key and its text exactly as it stands in the file, from the "@" to the
// closing brace. @comment, @string and @preamble are no entries; text between entries is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linex::util {

struct BibEntry {
  std::string key;
  std::string text;
};

// The entries of `text`, in file order. An entry whose braces never close ends the reading:
// DataError "NAME: the entry KEY at line N has no closing brace".
std::vector<BibEntry> bibtex_entries(std::string_view text, const std::string& name);

}  // namespace linex::util
