// Laying out a campaign: the run directory of every window, then the manifest that makes them a
// campaign (`linex-util campaign init`).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"

namespace linex::util {

struct LayoutResult {
  std::size_t kept = 0;              // runs whose output was kept as it was
  std::vector<std::string> reset;    // runs laid out anew, their output made from another list
};

// Lays out the campaign `m` in the directory `dir` (an absolute name): every run directory
// (run_layout.h), synced to disk, then the manifest. `dir` is made when missing (its parent must
// exist); when it exists, only with `force`: runs that hold output are kept as they are when it
// was made from a list of the content `m` names (their window and list name must be those of
// `m`), and laid out anew otherwise; runs beyond `m` that hold none are removed, the others laid
// out anew. Everything is checked before anything changes: DataError, with nothing changed, for a
// run in progress or one whose output does not fit `m`.
//
// With `force`, kRelayoutName is put in place, synced, before the first change, and removed only
// after the new manifest is in place: a relayout stopped in between leaves it, and every other
// command refuses the campaign until init --force is given again and completes.
LayoutResult lay_out_campaign(const std::string& dir, const Manifest& m, bool force);

}  // namespace linex::util
