#include "report/failure_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "files/unit_name.h"
#include "files/unit_table.h"
#include "report/messages.h"
#include "report/report_switches.h"
#include "report/traceback.h"

namespace linex {

namespace {

// Writes all of `text` to `fd`, retrying after interruptions and short writes. Errors are
// ignored: there is nowhere left to report them.
void write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Opens the file an environment value names, for appending, created when missing. -1 when the
// name cannot be resolved or the file cannot be opened.
int open_for_append(const char* value) {
  int cwd_errno = 0;
  const std::optional<std::string> name = resolve_file_name(trim_blanks(value), &cwd_errno);
  if (!name) return -1;
  return ::open(name->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Sends standard error to the file FORT0 names, when it is set and the file can be opened.
void redirect_standard_error() {
  const char* value = std::getenv(kStandardErrorFileVar);
  if (value == nullptr) return;
  const int fd = open_for_append(value);
  if (fd < 0) return;
  if (fd != STDERR_FILENO) {
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
}

void append_to_diagnostic_log(std::string_view text) {
  const char* value = std::getenv(kDiagnosticLogFileVar);
  if (value == nullptr) return;
  const int fd = open_for_append(value);
  if (fd < 0) return;
  write_all(fd, text);
  ::close(fd);
}

FailureExit g_failure_exit = nullptr;

}  // namespace

void set_failure_exit_for_testing(FailureExit exit_function) { g_failure_exit = exit_function; }

void report_failure(const Failure& given) {
  // Records still pending were queued before this failure was detected; a failure writing them
  // out is the earlier one, and the one to report.
  const std::optional<Failure> earlier = settle_pending_output();
  const Failure& failure = earlier ? *earlier : given;

  if (failure.sys_errno != 0) {
    // The program never calls setlocale, so the texts are those of the "C" locale.
    write_all(STDERR_FILENO, std::string("forrtl: ") + std::strerror(failure.sys_errno) + '\n');
  }

  redirect_standard_error();

  const bool with_traceback = !environment_switch(kDisableStackTraceVar);
  std::string traceback;
  if (with_traceback) {
    bool walk_faulted = false;
    // Skips this function's own frame.
    traceback = traceback_block(capture_traceback(1, &walk_faulted), walk_faulted);
  }
  const std::string text = report_text(failure, with_traceback, traceback);

  append_to_diagnostic_log(text);
  if (!environment_switch(kDisableDiagnosticDisplayVar)) write_all(STDERR_FILENO, text);

  close_all_units_quietly();
  if (g_failure_exit != nullptr) g_failure_exit(failure.error);
  std::exit(failure.error);
}

}  // namespace linex
