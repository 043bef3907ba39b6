/*
 * Joins a path with strerror's text for an errno value.
 */
#include "linex-util/common/system_message.h"

#include <cstring>

namespace linex::util {

std::string system_message(const std::string& path, int error_number) {
  return path + ": " + std::strerror(error_number);
}

}  // namespace linex::util
