/*
 * Builds each line of a table in one string and hands it to the stream in a single write. header()
 * and row() share line(), which either joins quoted CSV fields or pads cells to the column widths.
 */
#include "linex-util/common/table_writer.h"

#include <cstddef>
#include <stdexcept>

#include "linex-util/common/shown_text.h"

namespace linex::util {

// Doubles each inner quote, so a"b becomes "a""b". Outer spaces also force quotes, because a
// reader that drops blanks around fields would lose them; an empty text stays bare.
std::string csv_field(const std::string& text) {
  const bool needs_quotes =
      text.find_first_of(",\"\r\n") != std::string::npos ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!needs_quotes) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

TableWriter::TableWriter(std::FILE* out, std::vector<Column> columns, bool csv)
    : out_(out), columns_(std::move(columns)), csv_(csv) {}

void TableWriter::header() {
  std::vector<std::string> names;
  for (const Column& c : columns_) names.push_back(c.name);
  line(names);
}

void TableWriter::row(const std::vector<std::string>& cells) {
  if (cells.size() != columns_.size()) {
    throw std::logic_error("a table row of " + std::to_string(cells.size()) + " cells, for " +
                           std::to_string(columns_.size()) + " columns");
  }
  line(cells);
}

void TableWriter::line(const std::vector<std::string>& cells) {
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // CSV ignores widths and alignment and does not pass cells through printable().
    if (csv_) {
      if (i > 0) text += ',';
      text += csv_field(cells[i]);
      continue;
    }
    if (i > 0) text += "  ";
    // The table is for a terminal: no cell sends it a control byte.
    const std::string cell = printable(cells[i]);
    const int width = i < columns_.size() ? columns_[i].width : 0;
    const bool left = i < columns_.size() && columns_[i].left;
    // Compared before subtracting, since the unsigned difference would wrap for a cell wider than
    // its column.
    const std::size_t pad =
        cell.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - cell.size() : 0;
    if (!left) text.append(pad, ' ');
    text += cell;
    // The last column is not padded on the right, so no line ends in blanks.
    if (left && i + 1 < cells.size()) text.append(pad, ' ');
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out_);
}

}  // namespace linex::util
