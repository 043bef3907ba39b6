// The claim on a run: the worker that runs it holds the run lock (an exclusive open-file-
// description lock, the kind linex holds on its line files and header) on the run's claim file,
// campaign.lock, from before it looks at the run until its outcome is in place.
//
// The claim is a file of its own because linex takes the run lock on fort.12, fort.14 and
// fort.93 itself: a worker holding those while linex runs would make linex fail with 269. The
// worker hands the claim down instead: the run's process inherits the claim file's descriptor,
// so the lock lasts as long as the run's process does, even when the worker is killed first.
// Another worker, on this machine or another node sharing the file system, then finds the claim
// held and leaves the run alone.
#pragma once

#include <optional>
#include <string>

#include "linex-util/run_files/file_handle.h"

namespace linex::util {

class RunClaim {
 public:
  // Takes the claim without waiting. Nothing when another worker holds it; DataError when the
  // claim file cannot be opened (it is created when missing; a symbolic link in its place is
  // refused, never followed) or locked.
  static std::optional<RunClaim> take(const std::string& path);

  RunClaim(RunClaim&&) noexcept = default;
  RunClaim& operator=(RunClaim&&) = delete;
  RunClaim(const RunClaim&) = delete;

  // The locked descriptor (close-on-exec), to be handed to the run's process.
  int fd() const { return file_.fd(); }

 private:
  explicit RunClaim(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

// Whether another open file description holds the claim (a run is in progress). Takes nothing.
bool claim_held(const std::string& path);

}  // namespace linex::util
