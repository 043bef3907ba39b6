// What pack and plot check before they replace their output, so that they never destroy what
// they were given: the output must not be one of the inputs; a file pack replaces without
// --force must be empty or a packed line list; a file plot replaces must be none of a run
// directory's files and no packed line list.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The first of `inputs` ("-" for standard input, as "standard input") that is the file `output`
// names, links followed; nullopt when none is, or `output` does not exist.
std::optional<std::string> input_named_as(const std::string& output, const std::vector<std::string>& inputs);

// Where `path` leads when it is a symbolic link to a regular file (that file's path, every link
// followed): an output written there would replace the file for every other name it has (a
// campaign's shared list behind each run's fort.11), so pack and plot refuse it and name this
// path, which the user may give instead when replacing that file is meant. nullopt for anything
// else; a link to a pipe, a terminal or a character device (/dev/stdout) is written to in place.
std::optional<std::string> linked_file_of(const std::string& path);

// Why a drawing written over `path` would destroy a file the pipeline keeps, in words that follow
// its name ("is a packed line list (binary, 16-byte records)"), naming where it leads when `path`
// is a symbolic link: a file named as a run directory's files are (fort.11, fort.12, fort.14,
// fort.93), the link or the file it leads to; a line file or run header by its first record; a
// packed line list. nullopt for anything else (no file, a link that leads nowhere, a stream, a
// drawing or text of the user's), which OutputFile writes or refuses by its own rules.
std::optional<std::string> pipeline_file_problem(const std::string& path);

}  // namespace linex::util
