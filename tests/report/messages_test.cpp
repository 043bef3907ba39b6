/*
 * Fixes the wording of run-time error reports byte for byte. message_line turns an error number, a
 * unit and a file name into one line ending in a newline; report_text starts with that line and,
 * when asked, adds a traceback, cut so that the whole stays within kMaxReportBytes. The tests
 * cover the listed error numbers, signed units, an empty name and the exact place of the cut.
 */
#include "report/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace linex {
namespace {

// A file name with every placeholder in it: it must come out verbatim.
constexpr const char* kOddName = "/data/run%d%s%%x.dat";

struct MessageCase {
  int error;
  const char* want;
};

TEST(MessageLine, RendersEveryErrorNumber) {
  // The unit and name are passed for 41 too, but its line shows neither. Elsewhere the name
  // appears unchanged, including both percent signs of %%, which would shrink to one if the name
  // were used as a printf format.
  const MessageCase cases[] = {
      {9, "forrtl: severe (9): permission to access file denied, unit 10, file "
          "/data/run%d%s%%x.dat\n"},
      {20, "forrtl: severe (20): REWIND error, unit 10, file /data/run%d%s%%x.dat\n"},
      {24, "forrtl: severe (24): end-of-file during read, unit 10, file /data/run%d%s%%x.dat\n"},
      {25, "forrtl: severe (25): record number outside range, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {28, "forrtl: severe (28): CLOSE error, unit 10, file /data/run%d%s%%x.dat\n"},
      {29, "forrtl: severe (29): file not found, unit 10, file /data/run%d%s%%x.dat\n"},
      {30, "forrtl: severe (30): open failure, unit 10, file /data/run%d%s%%x.dat\n"},
      {31, "forrtl: severe (31): file already connected to another unit, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {32, "forrtl: severe (32): file holds records past NLINES, unit 10, file /data/run%d%s%%x.dat\n"},
      {36, "forrtl: severe (36): attempt to access non-existent record, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {38, "forrtl: severe (38): error during write, unit 10, file /data/run%d%s%%x.dat\n"},
      {39, "forrtl: severe (39): error during read, unit 10, file /data/run%d%s%%x.dat\n"},
      {41, "forrtl: severe (41): insufficient virtual memory\n"},
      {42, "forrtl: severe (42): no such device, unit 10, file /data/run%d%s%%x.dat\n"},
      {43, "forrtl: severe (43): file name specification error, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {47, "forrtl: severe (47): write to READONLY file, unit 10, file /data/run%d%s%%x.dat\n"},
      {51, "forrtl: severe (51): inconsistent file organization, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {67, "forrtl: severe (67): input statement requires too much data, unit 10, file "
           "/data/run%d%s%%x.dat\n"},
      {108, "forrtl: severe (108): cannot stat file, unit 10, file /data/run%d%s%%x.dat\n"},
      {120, "forrtl: severe (120): operation requires seek ability, unit 10, file "
            "/data/run%d%s%%x.dat\n"},
      {269, "forrtl: severe (269): An other process has this file locked for shared/exclusive "
            "use, unit 10, file /data/run%d%s%%x.dat\n"},
      {77, "forrtl: severe (77): unexpected error, unit 10, file /data/run%d%s%%x.dat\n"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(message_line(c.error, 10, kOddName), c.want) << c.error;
  }
}

// The report written when nothing more can be allocated is the message line of error 41.
TEST(MessageLine, OutOfMemoryLineIsTheMessageLineOf41) {
  // The unit and name given here do not matter, which is why a constant can equal this line.
  EXPECT_EQ(message_line(41, 0, ""), kOutOfMemoryLine);
}

TEST(MessageLine, ShowsSignedUnitNumbers) {
  EXPECT_EQ(message_line(38, -1, "/dev/pts/0"),
            "forrtl: severe (38): error during write, unit -1, file /dev/pts/0\n");
  // INT32_MIN prints in full, with no field width to overflow, and an empty name still leaves the
  // space before the newline.
  EXPECT_EQ(message_line(39, INT32_MIN, ""),
            "forrtl: severe (39): error during read, unit -2147483648, file \n");
}

TEST(ReportText, AppendsTracebackOnlyWhenAsked) {
  // Only 29, 11 and the path show up in the expected line; the 2 and the empty last member do not.
  const Failure failure{29, 11, "/w/fort.11", 2, {}};
  const std::string line = "forrtl: severe (29): file not found, unit 11, file /w/fort.11\n";
  EXPECT_EQ(report_text(failure, true, "TRACE\n"), line + "TRACE\n");
  EXPECT_EQ(report_text(failure, false, "TRACE\n"), line);
}

TEST(ReportText, CutsTheTracebackAtTheByteLimit) {
  const Failure failure{38, 12, "/w/fort.12", 0, {}};
  const std::string line = message_line(38, 12, "/w/fort.12");
  // The line is 66 bytes long, so a limit of 16383 leaves room for 16317 bytes of traceback.
  const std::size_t room = kMaxReportBytes - line.size();

  const std::string fits(room, 'x');
  EXPECT_EQ(report_text(failure, true, fits), line + fits);

  // The distinct ending yz shows that the tail is dropped, not the start, and that nothing is
  // added to mark the cut.
  const std::string too_long = std::string(room, 'x') + "yz";
  EXPECT_EQ(report_text(failure, true, too_long), line + std::string(room, 'x'));
  EXPECT_EQ(report_text(failure, true, too_long).size(), 16383u);
}

}  // namespace
}  // namespace linex
