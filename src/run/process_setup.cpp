#include "run/process_setup.h"

#include <csignal>

#include "files/standard_streams.h"
#include "files/stop_request.h"
#include "run/flush_to_zero.h"

namespace linex {

void prepare_process() {
  enable_flush_to_zero();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  reserve_standard_descriptors();
  install_stop_handlers();
}

}  // namespace linex
