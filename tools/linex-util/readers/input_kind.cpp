#include "linex-util/readers/input_kind.h"

#include <algorithm>

#include "linex-util/common/number_text.h"
#include "linex-util/readers/moog_reader.h"
#include "linex-util/readers/turbospectrum_reader.h"

namespace linex::util {

namespace {

// The next line of `head` (without its end), consumed.
std::string_view take_line(std::string_view& head) {
  const std::size_t end = head.find('\n');
  const std::string_view line = head.substr(0, end);
  head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  return line;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         }) != text.end();
}

// A MOOG list: a title, then a transition. A tab-delimited CSV list of pack's own has rows of
// numbers too, under a header that names its columns.
bool is_moog(std::string_view head) {
  const std::string_view title = take_line(head);
  for (const std::string_view column : {"wavelength_nm", "wavelength_a", "wavenumber_cm1"}) {
    if (contains_ignoring_case(title, column)) return false;
  }
  while (!head.empty()) {
    const std::string_view line = take_line(head);
    if (trim(line).empty()) continue;
    // The line may be cut at the end of the head; the whole of it is not needed to tell.
    return split_moog_line(line).has_value();
  }
  return false;
}

}  // namespace

std::optional<InputKind> input_kind_named(std::string_view name) {
  if (name == "csv") return InputKind::kCsv;
  if (name == "vald") return InputKind::kVald;
  if (name == "nist") return InputKind::kNist;
  if (name == "moog") return InputKind::kMoog;
  if (name == "turbospectrum") return InputKind::kTurbospectrum;
  return std::nullopt;
}

InputKind recognise_input(std::string_view head) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (head.starts_with(kByteOrderMark)) head.remove_prefix(kByteOrderMark.size());
  constexpr int kLinesLooked = 4;
  int seen = 0;
  std::string_view rest = head;
  while (!rest.empty() && seen < kLinesLooked) {
    const std::string_view line = trim(take_line(rest));
    if (line.empty()) continue;
    const auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    if (line.substr(0, 7) == "WARNING" || has("Wavelength region") || has("WL_air(") || has("WL_vac(")) {
      return InputKind::kVald;
    }
    if (seen == 0 && (has("obs_wl_") || has("ritz_wl_"))) return InputKind::kNist;
    if (seen == 0 && turbospectrum_block_opening(line)) return InputKind::kTurbospectrum;
    ++seen;
  }
  return is_moog(head) ? InputKind::kMoog : InputKind::kCsv;
}

}  // namespace linex::util
