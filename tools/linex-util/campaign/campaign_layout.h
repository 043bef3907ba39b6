// Laying out a campaign: the run directory of every window, then the manifest that makes them a
// campaign (`linex-util campaign init`).
#pragma once

#include <cstddef>
#include <string>

#include "linex-util/campaign/manifest.h"

namespace linex::util {

// Lays out the campaign `m` in the directory `dir` (an absolute name): every run directory
// (run_layout.h), synced to disk, then the manifest. `dir` is made when missing (its parent must
// exist); when it exists, only with `force`: runs that hold output are kept as they are (their
// window and list must be those of `m`), runs beyond `m` that hold none are removed, the others
// laid out anew. Everything is checked before anything changes: DataError, with nothing changed,
// for a run in progress or one whose output does not fit `m`. Returns the number of runs kept.
std::size_t lay_out_campaign(const std::string& dir, const Manifest& m, bool force);

}  // namespace linex::util
