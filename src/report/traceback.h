// The traceback block of the failure report: a header line and one line per active call frame,
// innermost first. Formatting is pure; the frames come from the stack a failure captured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/call_stack.h"

namespace linex {

// What is known of one call frame. Fields that are not available hold "Unknown".
struct TracebackFrame {
  std::string image;    // executable or shared object holding the code, without directory
  std::uint32_t pc = 0; // code address relative to the image's load base, low 32 bits
  std::string routine;
  std::string line;     // source line number in decimal
  std::string source;   // source file name, without directory
};

// The header line: 79 characters and a newline.
std::string traceback_header();

// One frame line: image (left-justified, cut to 17 columns), the pc as 8 upper-case hex digits,
// routine (left-justified, cut to 17), line (right-justified, cut to 10) and source, separated by
// two blanks, and a newline.
std::string traceback_frame_line(std::string_view image, std::uint32_t pc,
                                 std::string_view routine, std::string_view line,
                                 std::string_view source);

// The whole block: header, the frame lines, and when the walk over the stack faulted, an empty
// line and "Stack trace terminated abnormally." in place of the frames not reached.
std::string traceback_block(const std::vector<TracebackFrame>& frames, bool walk_faulted);

// What can be told of each frame of `stack`, innermost first: the image holding its code, the
// address relative to that image's load base, and the routine where the symbol tables say.
std::vector<TracebackFrame> describe_frames(const CallStack& stack);

}  // namespace linex
