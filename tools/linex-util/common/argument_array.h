// The argument and environment arrays that posix_spawn and exec take, made from strings.
#pragma once

#include <string>
#include <vector>

namespace linex::util {

// Pointers to each of `strings`, then a null pointer. Valid while `strings` lives unchanged.
inline std::vector<char*> argument_array(std::vector<std::string>& strings) {
  std::vector<char*> array;
  array.reserve(strings.size() + 1);
  for (std::string& s : strings) array.push_back(s.data());
  array.push_back(nullptr);
  return array;
}

}  // namespace linex::util
