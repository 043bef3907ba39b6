// The options that give a run's window, read alike by `init` and `campaign init`: --wlbeg NM and
// --wlend NM (0 < WLBEG < WLEND), --resolution R (R > 0) and --vacuum. Parsing and checking are
// separate steps, so that each command reports the first of several mistakes in its own order.
#pragma once

#include <string>
#include <vector>

#include "linex-util/commands/command_line.h"

namespace linex::util {

// --wlbeg, --wlend, --resolution (each with a value) and the flag --vacuum.
std::vector<OptionDef> window_option_defs();

struct WavelengthRange {
  double wlbeg = 0.0;  // nm
  double wlend = 0.0;  // nm
};

// --wlbeg and --wlend, both required and numbers (UsageError otherwise), not yet checked.
WavelengthRange parse_wavelength_range(const ParsedArgs& args);

// UsageError unless 0 < WLBEG < WLEND.
void check_wavelength_range(const WavelengthRange& range);

// The value of --resolution as a number (UsageError otherwise), not yet checked.
double parse_resolution(const std::string& text);

// UsageError unless the resolving power is above 0.
void check_resolution(double resolution);

}  // namespace linex::util
