// Reading a CSV file line by line. Fields are separated by commas; a field may be enclosed in
// double quotes (then it may hold commas, and "" stands for one quote), but no field spans
// lines. Blanks around fields are dropped, "\r\n" line ends are accepted, and blank lines are
// skipped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

struct CsvLine {
  std::size_t number = 0;  // 1-based line number in the file
  std::vector<std::string> fields;
};

// All non-blank lines of the file. DataError when it cannot be read or a quoted field is not
// closed.
std::vector<CsvLine> read_csv(const std::string& path);

// Splits one line into fields; nullopt when a quoted field is not closed or text follows its
// closing quote.
std::optional<std::vector<std::string>> split_csv_line(const std::string& line);

}  // namespace linex::util
