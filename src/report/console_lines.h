// The six fixed-layout lines the run prints on its console channels. Pure renderers: each
// returns the complete line including its trailing newline; printing is the channels' job.
#pragma once

#include <cstdint>
#include <string>

namespace linex {

// A right-justified decimal integer field `width` characters wide: the digits of |v| without
// leading zeros, a minus sign directly before them when v is negative (never a plus sign), blanks
// to the left. When sign and digits do not fit, the field is `width` asterisks.
std::string integer_field(std::int32_t v, int width);

// " FIRST LINE IS        1  IWL" followed by iwl1 in 10 columns (38 characters).
std::string start_trace_line(std::int32_t iwl1);

// " LAST LINE IS " followed by nrecs in 9 columns, "  IWL" and iwl in 10 columns (38 characters).
std::string end_trace_line(std::int32_t nrecs, std::int32_t iwl);

// Three fields of 10 columns each, with no separator (30 characters).
std::string search_trace_line(std::int32_t a, std::int32_t b, std::int32_t c);

// The line number in 10 columns followed by " IS FIRST LINE" (24 characters).
std::string first_line_summary(std::int32_t line);

// The line number in 10 columns followed by " IS LAST LINE" (23 characters).
std::string last_line_summary(std::int32_t line);

// The count in 10 columns followed by " LINES WRITTEN ON TAPE 12" (35 characters).
std::string count_summary(std::int32_t nlines);

}  // namespace linex
