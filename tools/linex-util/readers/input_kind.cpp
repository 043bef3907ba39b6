/*
 * Picks an input's reader in two passes: its first non-blank lines against the rows' line signs,
 * then the whole head against their head signs, with the row that has neither as the last resort.
 */
#include "linex-util/readers/input_kind.h"

#include "linex-util/common/number_text.h"

namespace linex::util {

namespace {

constexpr int kLinesLooked = 4;

// The next line of `head` (without its end), consumed.
std::string_view take_line(std::string_view& head) {
  const std::size_t end = head.find('\n');
  const std::string_view line = head.substr(0, end);
  head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  return line;
}

}  // namespace

const LineListReader& recognise_input(std::string_view head) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (head.starts_with(kByteOrderMark)) head.remove_prefix(kByteOrderMark.size());
  const std::span<const LineListReader> readers = line_list_readers();
  int seen = 0;
  std::string_view rest = head;
  while (!rest.empty() && seen < kLinesLooked) {
    const std::string_view line = trim(take_line(rest));
    if (line.empty()) continue;
    for (const LineListReader& r : readers) {
      // `seen` counts non-blank lines from 0, so a row with `lines` 1 is asked about the first
      // only, one with 4 about all four.
      if (r.sign.line != nullptr && seen < r.sign.lines && r.sign.line(line)) return r;
    }
    ++seen;
  }
  const LineListReader* fallback = nullptr;
  for (const LineListReader& r : readers) {
    if (r.sign.head != nullptr && r.sign.head(head)) return r;
    if (r.sign.line == nullptr && r.sign.head == nullptr && fallback == nullptr) fallback = &r;
  }
  // The table must hold a row without signs (csv is it), or this dereferences null.
  return *fallback;
}

}  // namespace linex::util
