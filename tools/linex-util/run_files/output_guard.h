// What pack checks before it replaces its output, so that it never destroys what it was given:
// the output must not be one of the inputs, and a file it replaces without --force must be
// empty or a packed line list.
#pragma once

#include <optional>
#include <string>

#include "linex-util/run_files/file_status.h"

namespace linex::util {

// The identity of the file `path` names (a symbolic link followed), nullopt when there is none
// or it cannot be examined.
std::optional<FileIdentity> identity_of(const std::string& path);
// The identity of the open file `fd` (standard input, for "-").
std::optional<FileIdentity> identity_of_descriptor(int fd);

// Why replacing the existing file `path` would lose something that is not a packed line list, in
// words that follow its name ("reads as text (3214 bytes), not a packed line list"); nullopt when
// there is no file, or it is empty or looks like a packed line list (binary, its size a multiple
// of 16, and like no other kind of file the pipeline or its users keep), or a pipe, a terminal or
// a character device, which are written to as streams. `replaceable` tells whether --force may
// replace it (not a directory, block device, socket or symbolic link that leads nowhere).
struct ReplacementProblem {
  std::string problem;
  bool replaceable = true;
};
std::optional<ReplacementProblem> replacement_problem(const std::string& path);

}  // namespace linex::util
