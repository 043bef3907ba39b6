/*
 * Pins the exact text of the console lines, newline included, and of the fixed-width integer
 * fields in them. One table compares whole rendered lines, a second test restates their lengths,
 * and the last calls integer_field directly at widths between 0 and 11. Numbers are right-aligned,
 * and one that does not fit turns its whole field into asterisks, so the length of the line does
 * not change.
 */
#include "report/console_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace linex {
namespace {

struct LineCase {
  const char* what;
  // The renderer runs while the table is built, so this already holds its output and functions
  // with different argument lists can share one table.
  std::string got;
  std::string want;
};

TEST(ConsoleLines, RenderExactly) {
  const LineCase cases[] = {
      {"count 5", count_summary(5), "         5 LINES WRITTEN ON TAPE 12\n"},
      {"count 0 in column 10", count_summary(0), "         0 LINES WRITTEN ON TAPE 12\n"},
      {"count fills field", count_summary(2147483647), "2147483647 LINES WRITTEN ON TAPE 12\n"},
      {"count -999999999", count_summary(-999999999), "-999999999 LINES WRITTEN ON TAPE 12\n"},
      {"count -1000000000", count_summary(-1000000000), "********** LINES WRITTEN ON TAPE 12\n"},
      {"count INT32_MIN", count_summary(INT32_MIN), "********** LINES WRITTEN ON TAPE 12\n"},
      {"last -1", last_line_summary(-1), "        -1 IS LAST LINE\n"},
      {"first 17", first_line_summary(17), "        17 IS FIRST LINE\n"},
      {"end trace", end_trace_line(12345678, 16000000),
       " LAST LINE IS  12345678  IWL  16000000\n"},
      {"end trace overflow", end_trace_line(1000000000, 16000000),
       " LAST LINE IS *********  IWL  16000000\n"},
      {"end trace negative", end_trace_line(-12345678, -5),
       " LAST LINE IS -12345678  IWL        -5\n"},
      {"start trace", start_trace_line(15000000), " FIRST LINE IS        1  IWL  15000000\n"},
      {"start trace INT32_MIN", start_trace_line(INT32_MIN),
       " FIRST LINE IS        1  IWL**********\n"},
      {"search trace", search_trace_line(1, 25000000, 50000000),
       "         1  25000000  50000000\n"},
      {"search trace run together", search_trace_line(1000000000, -999999999, 2147483647),
       "1000000000-9999999992147483647\n"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ConsoleLines, HaveTheirFixedLengths) {
  // The text up to the number takes 14 columns, the number 9, the IWL label 5 and its value 10,
  // which with the newline makes 39.
  EXPECT_EQ(start_trace_line(0).size(), 39u);
  EXPECT_EQ(end_trace_line(0, 0).size(), 39u);
  EXPECT_EQ(search_trace_line(0, 0, 0).size(), 31u);
  EXPECT_EQ(first_line_summary(0).size(), 25u);
  EXPECT_EQ(last_line_summary(0).size(), 24u);
  EXPECT_EQ(count_summary(0).size(), 36u);
}

struct FieldCase {
  std::int32_t value;
  int width;
  const char* want;
};

TEST(IntegerField, FitsOrFillsWithAsterisks) {
  // The sign takes a column: -99999999 just fits 9, while -100000000 needs 10 and gives nine
  // asterisks. Width 0 gives an empty string, as there is no column to fill.
  const FieldCase cases[] = {
      {0, 9, "        0"},
      {999999999, 9, "999999999"},
      {1000000000, 9, "*********"},
      {INT32_MAX, 9, "*********"},
      {-1, 9, "       -1"},
      {-99999999, 9, "-99999999"},
      {-100000000, 9, "*********"},
      {INT32_MIN, 9, "*********"},
      {INT32_MAX, 10, "2147483647"},
      {INT32_MIN, 11, "-2147483648"},
      {-7, 2, "-7"},
      {-7, 1, "*"},
      {10, 1, "*"},
      {3, 0, ""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(integer_field(c.value, c.width), c.want) << c.value << " in " << c.width;
  }
}

}  // namespace
}  // namespace linex
