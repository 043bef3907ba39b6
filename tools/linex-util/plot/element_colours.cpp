#include "linex-util/plot/element_colours.h"

#include <array>
#include <cstddef>

namespace linex::util {

namespace {

// Sixteen colours that stay apart on white (mid to dark, far from the greys), in the order of
// kFirstElements below.
constexpr std::array<std::string_view, 16> kPalette = {
    "#1f5fbf",  // blue
    "#d62728",  // red
    "#138a13",  // green
    "#ff7f0e",  // orange
    "#7a1fa2",  // purple
    "#00a9d6",  // sky blue
    "#f062b4",  // pink
    "#7a4a2a",  // brown
    "#a19a00",  // olive
    "#1a1a1a",  // near black
    "#00b39b",  // teal
    "#c28e00",  // ochre
    "#a3134a",  // crimson
    "#0b4f4f",  // dark slate
    "#a884e8",  // lavender
    "#5d2e58",  // plum
};

// The elements that get the palette's colours one to one, the most frequent in line lists first:
// the iron group, then the light elements, then the common heavy ones.
constexpr std::array<std::int32_t, 16> kFirstElements = {26, 22, 24, 28, 23, 20, 25, 27,
                                                         21, 6,  14, 12, 11, 7,  8,  38};

constexpr std::int32_t kLastElement = 99;

}  // namespace

std::string_view element_colour(std::int32_t z) {
  if (z < 1 || z > kLastElement) return kNoElementColour;
  for (std::size_t i = 0; i < kFirstElements.size(); ++i) {
    if (kFirstElements[i] == z) return kPalette[i];
  }
  return kPalette[static_cast<std::size_t>(z) % kPalette.size()];
}

}  // namespace linex::util
