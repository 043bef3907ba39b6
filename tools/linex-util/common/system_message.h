// The text of an operating-system error for the tool's messages.
#pragma once

#include <string>

namespace linex::util {

// "<path>: <the platform's text for error_number>".
std::string system_message(const std::string& path, int error_number);

}  // namespace linex::util
