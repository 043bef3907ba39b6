// Rows of text printed either as an aligned table (fixed column widths, so rows can be printed
// as they come without holding the whole file) or as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace linex::util {

struct Column {
  std::string name;
  int width = 0;       // minimum width in the aligned table; longer values push the row wider
  bool left = false;   // left-aligned (text); numbers are right-aligned
};

class TableWriter {
 public:
  TableWriter(std::FILE* out, std::vector<Column> columns, bool csv);

  void header();
  // One cell for each column: std::logic_error for any other number, before anything is
  // written, since a row with a cell missing or extra would shift every later column.
  void row(const std::vector<std::string>& cells);

 private:
  void line(const std::vector<std::string>& cells);

  std::FILE* out_;
  std::vector<Column> columns_;
  bool csv_;
};

// A CSV field: quoted (with doubled quotes inside) when it holds a comma, a quote, a line
// break, or leading or trailing blanks.
std::string csv_field(const std::string& text);

}  // namespace linex::util
