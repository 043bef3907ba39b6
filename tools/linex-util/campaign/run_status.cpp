#include "linex-util/campaign/run_status.h"

#include "linex-util/campaign/run_claim.h"

namespace linex::util {

const char* state_name(RunProgress s) {
  switch (s) {
    case RunProgress::kDone:
      return "done";
    case RunProgress::kFailed:
      return "failed";
    case RunProgress::kRunning:
      return "running";
    case RunProgress::kPending:
      break;
  }
  return "pending";
}

RunStatus run_status(const RunPaths& run) {
  RunStatus s;
  s.outcome = read_outcome(run.outcome);
  if (s.outcome && s.outcome->done()) {
    s.state = RunProgress::kDone;
  } else if (claim_held(run.claim)) {
    s.state = RunProgress::kRunning;
  } else {
    s.state = s.outcome ? RunProgress::kFailed : RunProgress::kPending;
  }
  return s;
}

std::vector<std::size_t> runs_not_done(const std::string& campaign_dir, std::size_t run_count) {
  std::vector<std::size_t> runs;
  for (std::size_t k = 0; k < run_count; ++k) {
    if (run_status(run_paths(campaign_dir, k)).state != RunProgress::kDone) runs.push_back(k);
  }
  return runs;
}

}  // namespace linex::util
