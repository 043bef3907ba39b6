// Splitting one line of delimited text into fields. A field may be enclosed in quotes; then it
// may hold the delimiter, and the quote written twice stands for one quote. Blanks around a
// field are dropped (spaces, and tabs unless the tab is the delimiter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linex::util {

struct FieldSyntax {
  char delimiter = ',';
  char quote = '"';
  // A quoted field that is not closed runs to the end of the line instead of being an error: for
  // telling what a line is, and where a line that lost its closing quote went wrong.
  bool open_quote_runs_to_line_end = false;
};

class FieldSplitter {
 public:
  explicit FieldSplitter(FieldSyntax syntax = {}) : syntax_(syntax) {}

  // Splits `line`. False when a quoted field is not closed (unless the syntax allows it) or text
  // follows its closing quote. The fields point into `line` or into the splitter and stay valid
  // until the next call.
  bool split(std::string_view line);

  std::size_t size() const { return fields_.size(); }
  std::string_view operator[](std::size_t i) const { return fields_[i]; }
  // Whether field i was enclosed in quotes.
  bool quoted(std::size_t i) const { return quoted_[i] != 0; }

  const FieldSyntax& syntax() const { return syntax_; }

 private:
  bool is_blank(char c) const { return c == ' ' || (c == '\t' && syntax_.delimiter != '\t'); }

  FieldSyntax syntax_;
  std::vector<std::string_view> fields_;
  std::vector<char> quoted_;  // 1 for a field that was enclosed in quotes
  std::string unescaped_;  // fields that held a doubled quote
};

}  // namespace linex::util
