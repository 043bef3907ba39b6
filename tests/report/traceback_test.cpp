/*
 * Checks the text of a stack traceback: a header line, one fixed-column line per frame, and a
 * closing note if the walk faulted. The first tests feed made-up frames and compare whole strings.
 * The last captures the running program's own stack, whose addresses and depth can vary, so it
 * checks the column layout and the innermost image instead.
 */
#include "report/traceback.h"

#include <gtest/gtest.h>

#include "files/call_stack.h"

#include <sstream>
#include <string>

namespace linex {
namespace {

TEST(Traceback, HeaderIs79Columns) {
  EXPECT_EQ(traceback_header(),
            "Image              PC        Routine            Line        Source             \n");
  EXPECT_EQ(traceback_header().size(), 80u);
}

struct FrameCase {
  const char* image;
  std::uint32_t pc;
  const char* routine;
  const char* line;
  const char* source;
  const char* want;
};

TEST(Traceback, FrameLineLayout) {
  // The columns are 17, 8, 17 and 10 wide with two spaces after each, so the source starts at
  // offset 60. The PC is zero-padded uppercase hex; the line number is right-aligned text, so it
  // can also be Unknown.
  const FrameCase cases[] = {
      {"linex", 0x1a2b, "Unknown", "Unknown", "Unknown",
       "linex              00001A2B  Unknown               Unknown  Unknown\n"},
      {"libc.so.6", 0xFFFFFFFFu, "__libc_start_main", "Unknown", "Unknown",
       "libc.so.6          FFFFFFFF  __libc_start_main     Unknown  Unknown\n"},
      // Image and routine are cut to 17 columns, the line number to 10; the source never.
      {"a_very_long_image_name.so", 0, "a_routine_name_longer_than_17", "12345678901",
       "some/dir-less-but-long-source-name.f",
       "a_very_long_image  00000000  a_routine_name_lo  1234567890  "
       "some/dir-less-but-long-source-name.f\n"},
      {"x", 0xABCDEF, "main", "42", "main.f",
       "x                  00ABCDEF  main                       42  main.f\n"},
  };
  for (const FrameCase& c : cases) {
    EXPECT_EQ(traceback_frame_line(c.image, c.pc, c.routine, c.line, c.source), c.want)
        << c.image;
  }
}

TEST(Traceback, BlockListsFramesAndNotesAFaultedWalk) {
  const std::vector<TracebackFrame> frames = {
      {"linex", 0x10, "Unknown", "Unknown", "Unknown"},
      {"libc.so.6", 0x20, "__libc_start_main", "Unknown", "Unknown"},
  };
  const std::string lines =
      traceback_header() +
      "linex              00000010  Unknown               Unknown  Unknown\n"
      "libc.so.6          00000020  __libc_start_main     Unknown  Unknown\n";
  EXPECT_EQ(traceback_block(frames, false), lines);
  EXPECT_EQ(traceback_block(frames, true), lines + "\nStack trace terminated abnormally.\n");
  EXPECT_EQ(traceback_block({}, false), traceback_header());
}

// noinline keeps this function a real call, with a frame of its own on the stack being captured.
[[gnu::noinline]] std::string capture_here() {
  const CallStack stack = capture_call_stack(0);
  // A faulted walk would append a blank line and a note, which the caller's check for 60 columns
  // would reject.
  EXPECT_FALSE(stack.walk_faulted);
  return traceback_block(describe_frames(stack), stack.walk_faulted);
}

TEST(Traceback, CapturesTheLiveStackInTheFrameLayout) {
  const std::string block = capture_here();
  std::istringstream in(block);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line + '\n', traceback_header());

  int frames = 0;
  std::string first_image;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    // Ends the test on a short line, before the substr calls below, which throw when they start
    // past the end.
    ASSERT_GE(line.size(), 60u);
    EXPECT_EQ(line.substr(17, 2), "  ");
    EXPECT_EQ(line.substr(19, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(line.substr(27, 2), "  ");
    EXPECT_EQ(line.substr(46, 2), "  ");
    EXPECT_EQ(line.substr(58, 2), "  ");
    EXPECT_EQ(line.substr(0, 17).find('/'), std::string::npos);
    if (frames++ == 0) first_image = line.substr(0, 17);
  }
  // The innermost frame is in this test program, named without its directory.
  EXPECT_GE(frames, 2);
  // The name is 11 characters padded to 17, so this holds only while the test program is called
  // linex_tests.
  EXPECT_EQ(first_image, "linex_tests      ");
}

}  // namespace
}  // namespace linex
