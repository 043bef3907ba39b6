/*
 * Settles queued line records before closing the units; a settling failure is rethrown as a close
 * error without its errno.
 */
#include "run/run_state.h"

#include <optional>
#include <utility>

#include "files/error_numbers.h"

namespace linex {

void RunState::close_all() {
  if (std::optional<Failure> failure = line_files.settle()) {
    failure->error = kErrClose;
    failure->sys_errno = 0;
    throw std::move(*failure);
  }
  units.close_all();
}

}  // namespace linex
