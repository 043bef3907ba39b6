// The return addresses of the active call frames. A failure captures them where it is raised,
// so that its report shows the chain of calls that led to the failing operation, wherever the
// report is finally written.
#pragma once

#include <vector>

namespace linex {

struct CallStack {
  std::vector<void*> addresses;  // innermost first
  bool walk_faulted = false;     // the walk over the stack faulted; `addresses` holds what it reached
};

// The frames active at the call, innermost first, starting with the caller of
// capture_call_stack() after dropping `frames_to_skip` further frames. Without stack walking
// support, no frames.
CallStack capture_call_stack(int frames_to_skip);

}  // namespace linex
