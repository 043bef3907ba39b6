// Where each run of a campaign stands, read from the run directories alone: its outcome file and
// its claim.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_layout.h"

namespace linex::util {

enum class RunProgress {
  kDone,     // outcome in place, exit status 0
  kFailed,   // outcome in place, any other end
  kRunning,  // no outcome yet, and a worker holds the claim (the outcome of a failed run's
             // earlier attempt does not count while a new attempt runs)
  kPending,  // neither: not started, or its run was killed or stopped
};

const char* state_name(RunProgress s);  // "done", "failed", "running", "pending"

struct RunStatus {
  RunProgress state = RunProgress::kPending;
  std::optional<Outcome> outcome;  // the one in place, also when a new attempt is running
};

RunStatus run_status(const RunPaths& run);

// The runs of the campaign in `campaign_dir`, of `run_count`, that are not done.
std::vector<std::size_t> runs_not_done(const std::string& campaign_dir, std::size_t run_count);

}  // namespace linex::util
