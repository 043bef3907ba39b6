// linex: extracts the lines of a run's wavelength window from the packed line list and appends
// them to the run's line files. A run takes no arguments and reads no standard input; --help and
// --version are answered before anything else happens.
#include "run/driver.h"
#include "run/process_setup.h"
#include "run/program_arguments.h"

int main(int argc, char** argv) {
  if (const auto status = linex::answer_program_arguments(argc, argv)) return *status;
  linex::prepare_process();
  return linex::run();
}
