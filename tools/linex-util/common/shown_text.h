// Text from a file or the command line as it may be shown on a terminal: control bytes and bytes
// that are not UTF-8 never reach it raw, and a long excerpt is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linex::util {

// `text` with every control byte (below 0x20, DEL), C1 control character and byte that is not
// part of well-formed UTF-8 written as \xNN. Other text is unchanged.
std::string printable(std::string_view text);

// printable(text), cut to about `limit` characters with "..." when longer: for the values a
// message quotes from its input.
std::string excerpt(std::string_view text, std::size_t limit = 60);

}  // namespace linex::util
