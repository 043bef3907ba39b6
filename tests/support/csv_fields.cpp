/*
 * Hands the line to a FieldSplitter and copies its fields into strings of their own; a line the
 * splitter refuses gives nullopt.
 */
#include "support/csv_fields.h"

#include "linex-util/readers/field_splitter.h"

namespace linex::util {

std::optional<std::vector<std::string>> split_csv_line(const std::string& line) {
  FieldSplitter splitter;
  if (!splitter.split(line)) return std::nullopt;
  std::vector<std::string> fields;
  fields.reserve(splitter.size());
  for (std::size_t i = 0; i < splitter.size(); ++i) fields.emplace_back(splitter[i]);
  return fields;
}

}  // namespace linex::util
