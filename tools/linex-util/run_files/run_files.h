// The four files of a run directory, named as linex names them when it runs there: FORT11,
// FORT12, FORT14 and FORT93 name a unit's file in place of fort.nn (blanks around the value
// dropped, a leading "~/" taken from HOME), and a relative name is taken in the directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "linex-util/run_files/input_file.h"

namespace linex::util {

struct RunFiles {
  std::string list;     // unit 11, the packed line list
  std::string compact;  // unit 12, the compact line file
  std::string full;     // unit 14, the full line file
  std::string header;   // unit 93, the run header file
};

RunFiles run_files(const std::string& dir);

// One file of the run as opened for inspection: the file, or why it could not be opened.
struct OpenedFile {
  std::string path;
  std::unique_ptr<InputFile> file;  // null when it could not be opened
  std::string error;                // the message, when it could not

  bool regular() const { return file && file->regular(); }
};

OpenedFile open_run_file(const std::string& path, InputFile::Access access,
                         InputFile::Links links = InputFile::Links::kFollow);

// "PATH is a symbolic link to TARGET" when `path` is a symbolic link, TARGET the name it leads
// to through every link (what the link holds when it leads nowhere); nullopt when it is none.
std::optional<std::string> symbolic_link_words(const std::string& path);

// Why the run file `f`, opened with links followed, may not be cut or rewritten in place: its
// name is a symbolic link, which may lead to another run's file (symbolic_link_words()), or no
// longer names the file that was opened. nullopt when the name is the opened file itself, or
// nothing was opened.
std::optional<std::string> linked_in_place(const OpenedFile& f);

}  // namespace linex::util
