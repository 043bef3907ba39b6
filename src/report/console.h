// The two console channels and the six print operations. Each line goes out whole, with one
// write, before the print operation returns, so standard output holds the lines in print order
// across both channels and before any failure report.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/unit.h"

namespace linex {

// A console channel: its unit number in diagnostics, and the environment variable that names a
// file for it (its lines go to standard output without one).
struct ConsoleChannel {
  std::int32_t unit;
  const char* variable;
};
// The trace lines' channel and the summaries'.
inline constexpr ConsoleChannel kTraceChannel{-1, "FOR_PRINT"};
inline constexpr ConsoleChannel kSummaryChannel{6, "FORT6"};

class Console {
 public:
  // Prints through the two channel units, which the run's unit table owns; each is connected at
  // its first line.
  Console(Unit& default_output, Unit& unit6) : default_output_(default_output), unit6_(unit6) {}

  void print_start_trace(std::int32_t iwl1);
  void print_end_trace(std::int32_t nrecs, std::int32_t iwl);
  void print_search_trace(std::int32_t a, std::int32_t b, std::int32_t c);
  void print_first_line_summary(std::int32_t ifirst);
  void print_last_line_summary(std::int32_t ilast);
  void print_count_summary(std::int32_t nlines);

 private:
  // Writes one finished line (ending in a line feed) through `channel`, connecting the channel at
  // its first line. Raises 38, 47 or a connect error.
  void print_line(Unit& channel, std::string_view line);

  Unit& default_output_;  // trace lines; unit -1 in diagnostics; redirected by FOR_PRINT
  Unit& unit6_;           // summaries; unit 6; redirected by FORT6
};

}  // namespace linex
