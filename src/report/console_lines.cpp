/*
 * Builds each line by joining fixed text with integer_field columns, so a value too wide for its
 * field turns into asterisks instead of shifting what follows.
 */
#include "report/console_lines.h"

namespace linex {

std::string integer_field(std::int32_t v, int width) {
  // The magnitude in unsigned arithmetic, so that -2147483648 has one too.
  std::uint32_t magnitude = static_cast<std::uint32_t>(v);
  if (v < 0) magnitude = 0u - magnitude;

  char digits[11];  // up to 10 digits and a sign
  // Filled from the end backwards, since the remainders come lowest digit first: -45 leaves start
  // at 8 and used at 3.
  std::size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  if (v < 0) digits[--start] = '-';

  const std::size_t used = sizeof digits - start;
  const std::size_t columns = width > 0 ? static_cast<std::size_t>(width) : 0u;
  // Must precede the padding: columns - used is unsigned and would wrap to a huge blank count. A
  // width of zero or less gives an empty string.
  if (used > columns) return std::string(columns, '*');
  std::string field(columns - used, ' ');
  field.append(digits + start, used);
  return field;
}

std::string start_trace_line(std::int32_t iwl1) {
  return " FIRST LINE IS        1  IWL" + integer_field(iwl1, 10) + '\n';
}

// From 1000000000 up, nrecs no longer fits its 9 columns and prints as asterisks.
std::string end_trace_line(std::int32_t nrecs, std::int32_t iwl) {
  return " LAST LINE IS " + integer_field(nrecs, 9) + "  IWL" + integer_field(iwl, 10) + '\n';
}

std::string search_trace_line(std::int32_t a, std::int32_t b, std::int32_t c) {
  return integer_field(a, 10) + integer_field(b, 10) + integer_field(c, 10) + '\n';
}

std::string first_line_summary(std::int32_t line) {
  return integer_field(line, 10) + " IS FIRST LINE\n";
}

std::string last_line_summary(std::int32_t line) {
  return integer_field(line, 10) + " IS LAST LINE\n";
}

std::string count_summary(std::int32_t nlines) {
  return integer_field(nlines, 10) + " LINES WRITTEN ON TAPE 12\n";
}

}  // namespace linex
