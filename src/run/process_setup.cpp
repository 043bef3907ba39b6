/*
 * Applies the process-wide settings in a fixed order; a failure to ignore either signal is
 * discarded and the set-up continues.
 */
#include "run/process_setup.h"

#include <csignal>

#include "files/standard_streams.h"
#include "run/flush_to_zero.h"
#include "system/posix_io.h"
#include "system/stop_request.h"

namespace linex {

void prepare_process() {
  enable_flush_to_zero();
  (void)posix::ignore_signal(SIGPIPE);
  (void)posix::ignore_signal(SIGXFSZ);
  reserve_standard_descriptors();
  install_stop_handlers();
}

}  // namespace linex
