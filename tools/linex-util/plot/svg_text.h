// Text inside the plot's SVG document.
#pragma once

#include <string>
#include <string_view>

namespace linex::util {

// Text safe inside XML character data and attribute values: & < > " ' escaped; control
// characters XML 1.0 cannot hold, and bytes that are not well-formed UTF-8 (a file name in
// another encoding), replaced by U+FFFD.
std::string xml_escape(std::string_view text);

}  // namespace linex::util
