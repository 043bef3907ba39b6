// The two console channels and the six print operations. Each line goes out whole, with one
// write, before the print operation returns, so standard output holds the lines in print order
// across both channels and before any failure report.
#pragma once

#include <cstdint>
#include <string_view>

namespace linex {

enum class ConsoleChannel {
  kDefaultOutput,  // trace lines; unit -1 in diagnostics; redirected by FOR_PRINT
  kUnit6,          // summaries; unit 6; redirected by FORT6
};

// Writes one finished line (ending in a line feed) through `channel`, connecting the channel at
// its first line. A failure is reported (38, 47, or a connect error) and ends the run.
void print_line(ConsoleChannel channel, std::string_view line);

void print_start_trace(std::int32_t iwl1);
void print_end_trace(std::int32_t nrecs, std::int32_t iwl);
void print_search_trace(std::int32_t a, std::int32_t b, std::int32_t c);
void print_first_line_summary(std::int32_t ifirst);
void print_last_line_summary(std::int32_t ilast);
void print_count_summary(std::int32_t nlines);

}  // namespace linex
