// Atomic masses of the elements, for the reduced masses of collision broadening.
#pragma once

#include <cstdint>

namespace linex::util {

// The standard atomic weight of element z (1..99) in atomic mass units; for elements without a
// stable isotope, the mass number of the longest-lived one. 0 outside 1..99.
double atomic_mass(std::int32_t z);

}  // namespace linex::util
