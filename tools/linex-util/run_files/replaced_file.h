// An existing run file that is about to be replaced (by `linex-util init --force`): held open and
// locked, as a run locks it, from before the new files are written until after they have replaced
// it, so no run works on it meanwhile and none may be working on it already. A run working on it
// would go on writing into a file that is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/line_file_shape.h"
#include "linex-util/run_files/file_handle.h"

namespace linex::util {

class ReplacedFile {
 public:
  // Holds and locks `path` when it is a regular file (a symbolic link followed, as a run follows
  // it); nothing else needs holding. A shared lock keeps runs out as well as an exclusive one and
  // needs no write access; a file that cannot be read is locked through a write-only descriptor.
  // DataError "cannot replace PATH: a run is in progress ..." when a run holds it, "cannot
  // replace PATH: ..." or "cannot lock PATH: ..." when it cannot be held. `layout`: the line
  // file's, for what replacing it discards; none for the header.
  explicit ReplacedFile(const std::string& path, std::optional<LineFileLayout> layout = std::nullopt);

  // What replacing this line file discards, e.g. "the 8000 records of run/fort.12", or "" when
  // it held nothing.
  std::string discarded() const;

 private:
  std::string path_;
  std::optional<LineFileLayout> layout_;
  FileHandle held_;
  std::uint64_t size_ = 0;
};

}  // namespace linex::util
