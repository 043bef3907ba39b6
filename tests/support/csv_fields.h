// Test support: one line of the tool's CSV output split into fields, through the tool's own field
// splitter. Fields are separated by commas; a field may be enclosed in double quotes (then it may
// hold commas, and "" stands for one quote), but no field spans lines. Blanks around fields are
// dropped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linex::util {

// Splits one line into fields; nullopt when a quoted field is not closed or text follows its
// closing quote.
std::optional<std::vector<std::string>> split_csv_line(const std::string& line);

}  // namespace linex::util
