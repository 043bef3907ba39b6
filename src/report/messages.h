// The texts of the failure report: the message line of each error number and the assembly of
// the report body. Pure; the built-in texts are always used (no message catalogues).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/failure.h"

namespace linex {

// Longest report body (message line plus traceback block), in bytes.
inline constexpr std::size_t kMaxReportBytes = 16383;

// The message template of an error number, with %d standing for the unit number and %s for the
// full file name. An unknown number has a generic template of the same shape.
std::string_view message_template(int error);

// "forrtl: severe (N): " + the template with its placeholders filled in + "\n". The file name is
// inserted verbatim: a '%' in it is never read as a placeholder.
std::string message_line(int error, std::int32_t unit, std::string_view file);

// The line that follows the message line when a failed rewrite could not put the file's old
// content back.
inline constexpr std::string_view kDamagedFileLine =
    "forrtl: the file could not be restored to its content before the failed write and is damaged\n";

// The report of a run that ran out of memory, when nothing more can be allocated to describe it.
inline constexpr std::string_view kOutOfMemoryLine = "forrtl: severe (41): insufficient virtual memory\n";

// The report body: the message line of `failure` (and kDamagedFileLine when the failure left the
// file damaged), followed by `traceback` when `with_traceback`, cut to kMaxReportBytes (the cut
// falls in the traceback; the message line is far shorter).
std::string report_text(const Failure& failure, bool with_traceback, std::string_view traceback);

}  // namespace linex
