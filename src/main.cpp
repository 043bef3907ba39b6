// linex: extracts the lines of a run's wavelength window from the packed line list and appends
// them to the run's line files. Takes no arguments and reads no standard input.
#include "run/driver.h"
#include "run/process_setup.h"

int main() {
  linex::prepare_process();
  return linex::run();
}
