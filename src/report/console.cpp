#include "report/console.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/unit_name.h"
#include "files/unit_table.h"
#include "report/console_lines.h"

namespace linex {

namespace {

// A channel is connected at its first line: to the file its variable names (created when
// missing, the first line written at its start and the file cut right after it), or else to the
// process's standard output as it was given.
Unit& connected_channel(ConsoleChannel channel) {
  UnitTable& units = unit_table();
  const bool is_default = channel == ConsoleChannel::kDefaultOutput;
  Unit& unit = is_default ? units.default_output : units.unit6;
  if (unit.connected()) return unit;
  const std::int32_t number = is_default ? -1 : 6;
  if (const char* target = std::getenv(is_default ? "FOR_PRINT" : "FORT6")) {
    ConnectSettings settings;
    settings.create = true;
    settings.position = ConnectSettings::Position::kStartTruncating;
    unit.connect(number, std::string(trim_blanks(target)), settings);
  } else {
    const char* tty = ::isatty(STDOUT_FILENO) ? ::ttyname(STDOUT_FILENO) : nullptr;
    unit.adopt(number, STDOUT_FILENO, tty ? tty : "stdout");
  }
  return unit;
}

}  // namespace

void print_line(ConsoleChannel channel, std::string_view line) {
  connected_channel(channel).write_record(line.data(), line.size());
}

void print_start_trace(std::int32_t iwl1) {
  print_line(ConsoleChannel::kDefaultOutput, start_trace_line(iwl1));
}
void print_end_trace(std::int32_t nrecs, std::int32_t iwl) {
  print_line(ConsoleChannel::kDefaultOutput, end_trace_line(nrecs, iwl));
}
void print_search_trace(std::int32_t a, std::int32_t b, std::int32_t c) {
  print_line(ConsoleChannel::kDefaultOutput, search_trace_line(a, b, c));
}
void print_first_line_summary(std::int32_t ifirst) {
  print_line(ConsoleChannel::kUnit6, first_line_summary(ifirst));
}
void print_last_line_summary(std::int32_t ilast) {
  print_line(ConsoleChannel::kUnit6, last_line_summary(ilast));
}
void print_count_summary(std::int32_t nlines) {
  print_line(ConsoleChannel::kUnit6, count_summary(nlines));
}

}  // namespace linex
