// Starting another program and collecting what it prints: the scheduler's commands (sbatch,
// scontrol). Also where programs are found.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linex::util {

struct ProgramOutput {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

// Runs argv[0] (searched on PATH when it has no slash) with `argv`, the caller's environment and
// standard input from /dev/null, and waits for it. DataError when it cannot be started.
ProgramOutput run_program(const std::vector<std::string>& argv);

// The first executable `name` in the directories of PATH, or nothing.
std::optional<std::string> find_on_path(const std::string& name);

// The absolute name of the running program (from /proc/self/exe).
std::string own_program();

// The linex that runs of a campaign start by default: the one installed beside this linex-util
// (the same bin directory), or built beside it in the same build tree (linex-util lies in
// tools/ below the build directory that holds linex), else the first linex on PATH. DataError
// when there is none.
std::string default_linex();

}  // namespace linex::util
