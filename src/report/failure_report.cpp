#include "report/failure_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "report/messages.h"
#include "report/report_switches.h"
#include "report/traceback.h"
#include "system/posix_io.h"
#include "system/unit_name.h"

namespace linex {

namespace {

void write_ignoring_errors(int fd, std::string_view text) { (void)posix::write_full(fd, text.data(), text.size()); }

// Opens the file an environment value names, for appending, created when missing. -1 when the
// name cannot be resolved or the file cannot be opened. Never waits: opened non-blocking, a FIFO
// nobody reads fails to open (ENXIO) and a full one refuses the write, so the report is then
// missing there instead of the run waiting forever.
// -1 as well for one of the run's data files, which a report appended to would destroy.
int open_for_append(const char* value, const UnitTable& units) {
  int err = 0;
  const std::optional<std::string> name = resolve_file_name(trim_blanks(value), &err);
  if (!name) return -1;
  const int fd =
      posix::open_file(name->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666).fd();
  struct stat st {};
  if (fd >= 0 && (!posix::status_of(fd, &st).ok() || units.data_file_is(st))) {
    (void)posix::close_fd(fd);
    return -1;
  }
  return fd;
}

// Sends standard error to the file FORT0 names, when it is set and the file can be opened.
void redirect_standard_error(const UnitTable& units) {
  const char* value = std::getenv(kStandardErrorFileVar);
  if (value == nullptr) return;
  const int fd = open_for_append(value, units);
  if (fd < 0 || fd == STDERR_FILENO) return;
  (void)posix::duplicate_onto(fd, STDERR_FILENO);
  (void)posix::close_fd(fd);
}

void append_to_diagnostic_log(std::string_view text, const UnitTable& units) {
  const char* value = std::getenv(kDiagnosticLogFileVar);
  if (value == nullptr) return;
  const int fd = open_for_append(value, units);
  if (fd < 0) return;
  write_ignoring_errors(fd, text);
  (void)posix::close_fd(fd);
}

// The whole report, as report_failure() describes it.
void write_report(const Failure& failure, const UnitTable& units) {
  if (failure.sys_errno != 0) {
    // The program never calls setlocale, so the texts are those of the "C" locale.
    write_ignoring_errors(STDERR_FILENO, std::string("forrtl: ") + std::strerror(failure.sys_errno) + '\n');
  }

  redirect_standard_error(units);

  const bool with_traceback = !environment_switch(kDisableStackTraceVar);
  const std::string traceback =
      with_traceback ? traceback_block(describe_frames(failure.stack), failure.stack.walk_faulted) : "";
  const std::string text = report_text(failure, with_traceback, traceback);

  append_to_diagnostic_log(text, units);
  if (!environment_switch(kDisableDiagnosticDisplayVar)) write_ignoring_errors(STDERR_FILENO, text);
}

}  // namespace

void report_failure(const Failure& failure, const UnitTable& units) {
  try {
    write_report(failure, units);
  } catch (const std::bad_alloc&) {
    try {
      write_ignoring_errors(STDERR_FILENO, message_line(failure.error, failure.unit, failure.file));
    } catch (const std::bad_alloc&) {
      report_out_of_memory();
    }
  }
}

void report_out_of_memory() { write_ignoring_errors(STDERR_FILENO, kOutOfMemoryLine); }

}  // namespace linex
