#include "linex-util/campaign/run_status.h"

#include "linex-util/campaign/run_claim.h"

namespace linex::util {

const char* state_name(RunState s) {
  switch (s) {
    case RunState::kDone:
      return "done";
    case RunState::kFailed:
      return "failed";
    case RunState::kRunning:
      return "running";
    case RunState::kPending:
      break;
  }
  return "pending";
}

RunStatus run_status(const RunPaths& run) {
  RunStatus s;
  s.outcome = read_outcome(run.outcome);
  if (s.outcome && s.outcome->done()) {
    s.state = RunState::kDone;
  } else if (claim_held(run.claim)) {
    s.state = RunState::kRunning;
  } else {
    s.state = s.outcome ? RunState::kFailed : RunState::kPending;
  }
  return s;
}

}  // namespace linex::util
