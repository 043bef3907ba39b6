/*
 * Turns the window options' text into doubles and rejects values out of range. The parse functions
 * test no ranges, so a caller has to run the matching check before it relies on the numbers.
 */
#include "linex-util/commands/window_options.h"

#include "linex-util/common/errors.h"

namespace linex::util {

std::vector<OptionDef> window_option_defs() {
  return {{"wlbeg", true}, {"wlend", true}, {"resolution", true}, {"vacuum", false}};
}

WavelengthRange parse_wavelength_range(const ParsedArgs& args) {
  WavelengthRange range;
  range.wlbeg = parse_double_option("wlbeg", args.required("wlbeg"));
  range.wlend = parse_double_option("wlend", args.required("wlend"));
  return range;
}

void check_wavelength_range(const WavelengthRange& range) {
  // Negated so that NaN, for which every ordered comparison is false, is refused too.
  if (!(range.wlbeg > 0.0)) throw UsageError("option --wlbeg: must be greater than 0");
  if (!(range.wlend > range.wlbeg)) throw UsageError("option --wlend: must be greater than --wlbeg");
}

double parse_resolution(const std::string& text) { return parse_double_option("resolution", text); }

void check_resolution(double resolution) {
  if (!(resolution > 0.0)) throw UsageError("option --resolution: must be greater than 0");
}

}  // namespace linex::util
