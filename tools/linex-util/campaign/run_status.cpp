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

}  // namespace linex::util
