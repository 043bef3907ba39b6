#include "report/console.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "report/console_lines.h"
#include "system/posix_io.h"
#include "system/unit_name.h"

namespace linex {

namespace {

// A channel is connected at its first line: to the file its variable names (created when
// missing, the first line written at its start and the file cut right after it), or else to the
// process's standard output as it was given.
void connect_channel(Unit& unit, std::int32_t number, const char* variable) {
  if (const char* target = std::getenv(variable)) {
    ConnectSettings settings;
    settings.create = true;
    settings.position = ConnectSettings::Position::kStartTruncating;
    unit.connect(number, std::string(trim_blanks(target)), settings);
  } else {
    const std::string tty = posix::terminal_name(STDOUT_FILENO);
    unit.adopt(number, STDOUT_FILENO, tty.empty() ? "stdout" : tty);
  }
}

}  // namespace

void Console::print_line(Unit& channel, std::string_view line) {
  if (!channel.connected()) {
    const ConsoleChannel& c = &channel == &default_output_ ? kTraceChannel : kSummaryChannel;
    connect_channel(channel, c.unit, c.variable);
  }
  channel.write_record(line.data(), line.size());
}

void Console::print_start_trace(std::int32_t iwl1) { print_line(default_output_, start_trace_line(iwl1)); }

void Console::print_end_trace(std::int32_t nrecs, std::int32_t iwl) {
  print_line(default_output_, end_trace_line(nrecs, iwl));
}

void Console::print_search_trace(std::int32_t a, std::int32_t b, std::int32_t c) {
  print_line(default_output_, search_trace_line(a, b, c));
}

void Console::print_first_line_summary(std::int32_t ifirst) { print_line(unit6_, first_line_summary(ifirst)); }

void Console::print_last_line_summary(std::int32_t ilast) { print_line(unit6_, last_line_summary(ilast)); }

void Console::print_count_summary(std::int32_t nlines) { print_line(unit6_, count_summary(nlines)); }

}  // namespace linex
