// The traceback block of the failure report: a header line and one line per active call frame,
// innermost first. Formatting is pure and separate from capturing the frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The frames active at the call, innermost first, starting with the caller of
// capture_traceback() after dropping `frames_to_skip` further frames (those of the report
// machinery). `walk_faulted` is set when walking the stack faulted; the frames reached until
// then are returned. Without stack walking support, no frames.
std::vector<TracebackFrame> capture_traceback(int frames_to_skip, bool* walk_faulted);

}  // namespace linex
