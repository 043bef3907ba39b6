// Starting another program and collecting what it prints: the scheduler's commands (sbatch,
// scontrol). Also where programs are found.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

struct ProgramOutput {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;
  bool cut_short = false;  // killed at a limit of ProgramLimits
  std::string out, err;
};

// Bounds on a program one only asks a question: past either, it gets SIGKILL.
struct ProgramLimits {
  std::chrono::milliseconds time;  // until it ends and closes its output
  std::size_t output_bytes;        // of its standard output and error together
};

// Runs argv[0] (searched on PATH when it has no slash) with `argv`, the caller's environment and
// standard input from /dev/null, and waits for it, within `limits` when given. DataError when it
// cannot be started.
ProgramOutput run_program(const std::vector<std::string>& argv, std::optional<ProgramLimits> limits = std::nullopt);

// The first executable `name` in the directories of PATH, or nothing.
std::optional<std::string> find_on_path(const std::string& name);

// The absolute name of the running program (from /proc/self/exe).
std::string own_program();

// Why `path` is not a linex to run, or nothing when it is one: a regular file that may be executed
// and, started as `path --version`, prints "linex VERSION" (VERSION digits and dots) on one line
// and exits 0, within 10 s and 4096 bytes. A directory, or any other program that happens to be named
// linex, is not one.
std::optional<std::string> why_not_linex(const std::string& path);

// The linex that runs of a campaign start by default, by absolute name: `linex` in this
// linex-util's own directory (an install's bin/), else the linex the build tree that built this
// linex-util made (only when this program is the very file that build made, never a copy), else
// the first linex on PATH; each taken only when why_not_linex() finds nothing wrong with it.
// DataError, naming every candidate passed over and why, when there is none.
std::string default_linex();

}  // namespace linex::util
