/*
 * Cuts a BibTeX text into entries in one forward pass. From each "@" it reads the type word, runs
 * to the delimiter that closes the entry, takes the key up to a comma or blank, and resumes after
 * the end, so an "@" inside an entry starts nothing. Offsets into the text serve throughout, and
 * line_at turns one into a line number for the error.
 */
#include "linex-util/common/bibtex.h"

#include <algorithm>
#include <cctype>

#include "linex-util/common/errors.h"
#include "linex-util/common/shown_text.h"

namespace linex::util {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t line_at(std::string_view text, std::size_t at) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

}  // namespace

std::vector<BibEntry> bibtex_entries(std::string_view text, const std::string& name) {
  std::vector<BibEntry> out;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at)) {
    std::size_t i = at + 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_')) ++i;
    const std::string type = lower(text.substr(at + 1, i - at - 1));
    while (i < text.size() && blank(text[i])) ++i;
    if (type.empty() || i >= text.size() || (text[i] != '{' && text[i] != '(')) {
      at = i;  // an @ in text between entries
      continue;
    }
    const char open = text[i];
    const char close = open == '{' ? '}' : ')';
    // The end: the brace that balances the opening one; for an entry in parentheses, the
    // closing parenthesis outside any braces.
    std::size_t end = i + 1;
    // For "(" only inner braces count: in "@misc(K, note={a)b})" the first ")" lies at depth 1 and
    // is passed over, the last at depth 0 ends the entry.
    int depth = open == '{' ? 1 : 0;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0 && open == '{') break;
      if (c == ')' && depth == 0 && open == '(') break;
    }
    std::size_t key_begin = i + 1;
    while (key_begin < text.size() && blank(text[key_begin])) ++key_begin;
    std::size_t key_end = key_begin;
    while (key_end < text.size() && text[key_end] != ',' && text[key_end] != close && !blank(text[key_end])) ++key_end;
    const std::string key(text.substr(key_begin, key_end - key_begin));
    if (end >= text.size()) {
      throw DataError(name + ": the entry " + printable(key) + " at line " + std::to_string(line_at(text, at)) +
                      " has no closing brace");
    }
    // Tested after the end is found, so a skipped block's content is passed over whole.
    if (type != "comment" && type != "string" && type != "preamble" && !key.empty()) {
      out.push_back({key, std::string(text.substr(at, end + 1 - at))});
    }
    at = end + 1;
  }
  return out;
}

}  // namespace linex::util
