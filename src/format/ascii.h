// Character classes of the files' text fields and of the line lists the tool reads, independent
// of the locale.
#pragma once

namespace linex {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace linex
