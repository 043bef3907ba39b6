// linex: extracts the lines of a run's wavelength window from the packed line list and appends
// them to the run's line files. A run takes no arguments and reads no standard input; --help and
// --version are answered before anything else happens.
#include <csignal>

#include "files/standard_streams.h"
#include "run/driver.h"
#include "run/numeric.h"
#include "run/program_arguments.h"

int main(int argc, char** argv) {
  if (const auto status = linex::answer_program_arguments(argc, argv)) return *status;
  linex::enable_flush_to_zero();
  // A write to a closed pipe or beyond the file size limit must fail with an error the run can
  // report (38), not kill the process with a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  linex::reserve_standard_descriptors();
  linex::run();
  return 0;
}
