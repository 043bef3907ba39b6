/*
 * Sorts the command line into a run or a question the program answers by itself. program_action()
 * only classifies and writes nothing; answer_program_arguments() acts on that verdict and writes
 * straight to a descriptor, so no stream buffer has to be flushed afterwards. An empty optional
 * sends the caller on to the run, while a number is the exit status to end with.
 */
#include "run/program_arguments.h"

#include <unistd.h>

#include <string>

#include "format/version.h"
#include "system/posix_io.h"

namespace linex {

namespace {

// The adjacent literals join into one string, so every line needs its own newline. Figures quoted
// here, such as exit status 2, are fixed elsewhere in code and have to be changed together with
// it.
constexpr std::string_view kUsage =
    "usage: linex              run in a run directory (takes no arguments)\n"
    "       linex --help       this text\n"
    "       linex --version    the version\n"
    "\n"
    "Takes the lines of the run's wavelength window from the packed line list, converts them and\n"
    "appends them to the two line files; the run header gets the new line count NLINES. The\n"
    "window is WLBEG..WLEND of the run header widened by 1 nm on each side. Reads no standard\n"
    "input; prints a short trace and summary on standard output.\n"
    "\n"
    "Files in the working directory (all four must exist; none is created or removed):\n"
    "  fort.11   packed line list, 16-byte records sorted by wavelength   read only\n"
    "  fort.12   compact line file, one 32-byte record per line           appended to\n"
    "  fort.14   full line file, one 224-byte record per line             appended to\n"
    "  fort.93   run header (window, air/vacuum flag, NLINES)             read, then rewritten\n"
    "\n"
    "Environment:\n"
    "  FORT11, FORT12, FORT14, FORT93   another file name for that unit\n"
    "  FORT6                            file for the summary lines instead of standard output\n"
    "  FOR_PRINT                        file for the trace lines instead of standard output\n"
    "  FORT0                            file a failure report is appended to instead of\n"
    "                                   standard error\n"
    "  FOR_DIAGNOSTIC_LOG_FILE          file a failure report is also appended to\n"
    "  FOR_DISABLE_STACK_TRACE          true: no traceback in a failure report\n"
    "  FOR_DISABLE_DIAGNOSTIC_DISPLAY   true: no failure report on standard error\n"
    "\n"
    "Exit status: 0 when the run completed; otherwise the error number of the failure, which the\n"
    "report on standard error names (the shell sees it modulo 256); 2 for an unknown argument.\n"
    "A run stopped by SIGTERM, SIGINT or SIGHUP ends by that signal, its line files whole.\n"
    "\n"
    "After a failed, stopped or killed run the line files hold records that NLINES does not\n"
    "count, or end in part of a record; run again as it is, linex refuses before writing\n"
    "anything (error 32, or 24 for a torn file). Run 'linex-util check', then\n"
    "'linex-util repair', then linex again.\n"
    "\n"
    "README.md in the source tree (installed as share/doc/linex/README.md) describes the files\n"
    "and the tools; docs/console.md beside it explains the console lines, docs/failures.md every\n"
    "error number. 'linex-util help' makes and reads run directories.\n";

// False when an error cut the text short; partial writes are already continued inside
// write_full().
bool write_all(int fd, std::string_view text) {
  return posix::write_full(fd, text.data(), text.size()).ok();
}

}  // namespace

ProgramAction program_action(int argc, const char* const* argv) {
  // An argc of 0 also counts as a run, so argv is not looked at in that case.
  if (argc <= 1) return ProgramAction::kRun;
  // The count is tested before the content: "linex --help --version" has argc 3 and is a usage
  // error, not a request for help.
  if (argc > 2) return ProgramAction::kUsageError;
  const std::string_view a = argv[1];
  if (a == "--help" || a == "-h") return ProgramAction::kHelp;
  if (a == "--version") return ProgramAction::kVersion;
  return ProgramAction::kUsageError;
}

std::string_view usage_text() { return kUsage; }

std::optional<int> answer_program_arguments(int argc, const char* const* argv) {
  switch (program_action(argc, argv)) {
    case ProgramAction::kRun:
      return std::nullopt;
    case ProgramAction::kHelp:
      return write_all(STDOUT_FILENO, kUsage) ? 0 : 1;
    case ProgramAction::kVersion: {
      const std::string line = "linex " + std::string(kProjectVersion) + "\n";
      return write_all(STDOUT_FILENO, line) ? 0 : 1;
    }
    case ProgramAction::kUsageError: {
      // With argc 3 the message says "got 2", as the program name is not counted. Otherwise argc
      // is exactly 2 here, because smaller counts were classified as a run, so argv[1] exists.
      const std::string problem = argc > 2 ? "takes at most one argument, got " + std::to_string(argc - 1)
                                           : "unknown argument '" + std::string(argv[1]) + "'";
      const std::string text = "linex: " + problem + "\n\n" + std::string(kUsage);
      // The result is dropped because the status is 2 whether or not the text could be written.
      write_all(STDERR_FILENO, text);
      return 2;
    }
  }
  // Each enumerator returns inside the switch; this line only serves a value outside the
  // enumeration.
  return 2;
}

}  // namespace linex
