// Where each run of a campaign stands, read from the run directories alone: its outcome file, the
// line files the outcome vouches for, and its claim.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/common/campaign_vocabulary.h"

namespace linex::util {

// Where a run stands (common/campaign_vocabulary.h names the states and says which applies):
//   done     outcome in place, exit status 0, and the line files are the ones it records
//   failed   outcome in place, any other end, or an error with exit 0
//   running  no outcome yet, and a worker holds the claim (the outcome of a failed run's earlier
//            attempt does not count while a new attempt runs), or a linex started by hand
//            holds the run lock on its files
//   pending  neither: not started, or its run was killed or stopped
//   damaged  the run directory is none, the outcome is not one (garbage, not a regular file, too
//            large), names another run, window or list content than the manifest gives the run,
//            or the line files and header of a done run are no longer those it records: not
//            done, and run again
using campaign_words::RunProgress;
using campaign_words::kRunProgressCount;

// How closely a done run's line files are compared with its outcome: their sizes (a look at each
// file's status), or their sizes and CRC-32s (each file read through).
enum class Verify { kSizes, kChecksums };

// What a run's outcome file says, and whether the files bear it out.
struct OutcomeLook {
  std::optional<Outcome> outcome;  // the outcome in place, when it is one
  std::string damage;              // why the run is damaged, in words naming its files; else empty

  bool damaged() const { return !damage.empty(); }
  bool done() const { return !damaged() && outcome && outcome->done(); }
};

// The outcome of run `k` of the campaign `m`, read within its bound and only as a regular file,
// compared with what the manifest gives the run (its name, window and list digest); for a done
// outcome, its line files and header compared with it as `how` says. Never throws for what the
// run directory holds.
OutcomeLook look_at_outcome(const RunPaths& run, const Manifest& m, std::size_t k, Verify how);

// Why the outcome `o` is not one of run `k` of `m`, or nothing: "campaign.outcome names run
// 000001, not 000002", "... is of the window 410..420 nm, not 420..430 nm", "... was made from
// a line list of other content ...". An outcome without a list digest (written under
// --list-changed-ok, or before campaigns recorded one) is taken as made from the campaign's list.
std::optional<std::string> outcome_mismatch(const Outcome& o, const Manifest& m, std::size_t k);

// Why the files of a run no longer are those `o` records, or nothing: "fort.12 holds 0 bytes,
// its outcome says 800", "fort.14 has CRC-32 0000beef, its outcome says aea4d111", "fort.93:
// No such file or directory". The header is compared only when the outcome records it.
std::optional<std::string> files_damage(const RunPaths& run, const Outcome& o, Verify how);

struct RunStatus {
  RunProgress state = RunProgress::kPending;
  std::optional<Outcome> outcome;  // the one in place, also when a new attempt is running
  std::string damage;              // for kDamaged: what is wrong
  std::string held_by;             // for kRunning with its claim free: "linex holds the run lock ..."
};

RunStatus run_status(const RunPaths& run, const Manifest& m, std::size_t k, Verify how = Verify::kSizes);

// The runs of the campaign `m` in `campaign_dir` that are not done (damaged ones included);
// `damaged` counts those that are damaged.
std::vector<std::size_t> runs_not_done(const std::string& campaign_dir, const Manifest& m,
                                       std::size_t* damaged = nullptr);

}  // namespace linex::util
