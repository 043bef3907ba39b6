// What must still hold when a worker is about to start a run, looked at after it has taken the
// run's claim: the campaign is the one the worker read (its manifest not replaced by another
// 'campaign init --force'), its line list has not changed, and the run's fort.11 is the link to
// that list. A run that another list would feed is not run; a campaign whose list or layout
// changed under the worker starts no further run, since the runs still to come would not match
// those done.
#pragma once

#include <optional>
#include <string>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/run_files/file_status.h"

namespace linex::util {

struct GuardFinding {
  enum class Kind {
    kFine,
    kNotThisRun,    // this run is not run, and its outcome says `why`
    kNoFurtherRun,  // no run starts from now on: `why` says what changed
  };
  Kind kind = Kind::kFine;
  std::string why;
};

// "the line list LIST changed while the campaign ran (CHANGE): ...": why no further run starts.
std::string changed_while_running(const std::string& list, const std::string& change);

// "the line list LIST cannot be read (No such file or directory): ...": why no run starts once
// the list is gone.
std::string list_gone(const std::string& list, int error);

class RunGuard {
 public:
  // `list_stamp`: the list's size and modification time the runs must see: the manifest's, or,
  // with --list-changed-ok, the list's when the command started.
  RunGuard(const std::string& campaign_dir, const Manifest& m, const ListStamp& list_stamp);

  GuardFinding check(const RunPaths& run) const;

  // Why no further run starts, when the list differs from what the runs must see
  // (changed_while_running) or is gone (list_gone); else nothing. A run that was in progress when
  // it changed may have read either list.
  std::optional<std::string> list_change() const;

 private:
  std::string dir_;
  const Manifest& m_;
  ListStamp list_stamp_;
  PathStatus manifest_;  // the manifest as the worker read it
};

}  // namespace linex::util
