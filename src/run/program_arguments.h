// linex's own command line. A run takes no arguments; the only ones it knows ask for the usage
// text or the version, and both are answered without opening any file (no unit, no console
// channel), so they are safe to type in a run directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linex {

enum class ProgramAction {
  kRun,         // no arguments: an ordinary run
  kHelp,        // --help or -h: the usage text on standard output, exit status 0
  kVersion,     // --version: "linex VERSION" on standard output, exit status 0
  kUsageError,  // anything else: the usage text on standard error, exit status 2
};

// What the arguments argv[1..argc-1] ask for. Exactly one known argument, or none.
ProgramAction program_action(int argc, const char* const* argv);

// The usage text of linex: what it reads and writes, the environment variables, where the
// documentation is.
std::string_view usage_text();

// Carries out a non-run action: writes its text to descriptor 1 or 2 and returns the exit
// status (0, or 2 for a usage error; 1 when the text could not be written). nullopt for kRun,
// which the caller goes on to perform.
std::optional<int> answer_program_arguments(int argc, const char* const* argv);

}  // namespace linex
