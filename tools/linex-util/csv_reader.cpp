/*
 * Loads a CSV file as numbered lines of fields. read_csv() counts every line, blank ones included,
 * so the numbers match the file, and passes the others to split_csv_line(), whose nullopt becomes
 * an error naming path and line.
 */
#include "linex-util/csv_reader.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "linex-util/errors.h"
#include "linex-util/number_text.h"
#include "linex-util/output_file.h"
#include "linex-util/record_file.h"

namespace linex::util {

std::optional<std::vector<std::string>> split_csv_line(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  // Each turn reads one field and leaves i on a comma or at the end. A final comma leads to one
  // more turn, so "a," gives two fields, the second empty.
  while (true) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') return std::nullopt;
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string::npos ? line.size() : comma;
      // Trimming applies to unquoted text only; blanks inside quotes were kept above.
      field = std::string(trim(std::string_view(line).substr(i, end - i)));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}

std::vector<CsvLine> read_csv(const std::string& path) {
  file_size(path);  // a directory or a missing file fails here with its own message
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError("cannot read " + system_message(path, errno));
  std::vector<CsvLine> lines;
  std::string text;
  std::size_t number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (trim(text).empty()) continue;
    auto fields = split_csv_line(text);
    if (!fields) {
      throw DataError(path + ":" + std::to_string(number) + ": unbalanced quotes");
    }
    lines.push_back({number, std::move(*fields)});
  }
  // getline also ends the loop on a read error, and without this check a partly read file would
  // pass as complete.
  if (in.bad()) throw DataError("cannot read " + path);
  return lines;
}

}  // namespace linex::util
