#include "linex-util/readers/input_kind.h"

#include "linex-util/common/number_text.h"

namespace linex::util {

std::optional<InputKind> input_kind_named(std::string_view name) {
  if (name == "csv") return InputKind::kCsv;
  if (name == "vald") return InputKind::kVald;
  if (name == "nist") return InputKind::kNist;
  return std::nullopt;
}

InputKind recognise_input(std::string_view head) {
  constexpr int kLinesLooked = 4;
  int seen = 0;
  while (!head.empty() && seen < kLinesLooked) {
    const std::size_t end = head.find('\n');
    const std::string_view line = trim(head.substr(0, end));
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (line.empty()) continue;
    const auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    if (line.substr(0, 7) == "WARNING" || has("Wavelength region") || has("WL_air(") || has("WL_vac(")) {
      return InputKind::kVald;
    }
    if (seen == 0 && (has("obs_wl_") || has("ritz_wl_"))) return InputKind::kNist;
    ++seen;
  }
  return InputKind::kCsv;
}

}  // namespace linex::util
