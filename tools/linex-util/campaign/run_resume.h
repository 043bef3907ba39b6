// Getting a claimed run ready to start: a run that never started is left as it is; a run that
// failed or was killed is first put back to the state its directory was laid out in, by the
// rules behind `linex-util check` and `repair`.
//
// A killed or failed run leaves lines past the header's NLINES and perhaps a torn record: the
// inspection behind check finds them and repair's cut, back to NLINES, removes them. A run
// killed after linex rewrote its header (the worker died before the outcome was in place, or a
// later step of the user's command was killed) leaves a header that counts lines no outcome
// vouches for: the campaign knows the header it laid out, so it cuts the line files back to that
// header's NLINES, 0, and writes that header again. Either way the run starts from exactly the
// files a first run starts from, so it ends with exactly the files an uninterrupted campaign
// leaves.
#pragma once

#include <string>
#include <vector>

#include "linex-util/campaign/run_layout.h"

namespace linex::util {

struct Resumption {
  enum class State {
    kReady,    // the run can start
    kRunning,  // another process (linex started by hand) holds the run lock on its files
    kRefused,  // the files are not what a run leaves: `what` says why; nothing was changed
  };
  State state = State::kReady;
  std::string what;  // what was cut or written back, or why it was refused; empty for a fresh run
};

// `fresh_header` is the header file's bytes as laid out. Takes the run lock on fort.12, fort.14
// and fort.93 while it changes them and drops it before returning.
Resumption resume_run(const RunPaths& run, const std::vector<unsigned char>& fresh_header);

}  // namespace linex::util
