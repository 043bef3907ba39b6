#include "linex-util/plot/element_colours.h"

#include <array>
#include <cmath>
#include <cstdio>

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

// Sixteen more, lighter or of other hues than the first sixteen, for every other element by Z.
constexpr std::array<std::string_view, 16> kFurtherPalette = {
    "#0b2f7a",  // navy
    "#f08080",  // light coral
    "#66c266",  // light green
    "#ffbf40",  // amber
    "#d147d1",  // orchid
    "#2f7f9f",  // steel blue
    "#b35900",  // rust
    "#4c7300",  // dark olive
    "#7f0000",  // maroon
    "#66d9cc",  // aquamarine
    "#d4c400",  // yellow
    "#4a3ab8",  // indigo
    "#2e8b57",  // sea green
    "#c0a080",  // tan
    "#7b9ff0",  // cornflower
    "#b07aa1",  // mauve
};

constexpr std::int32_t kLastElement = 99;

// A colour of hue `hue` (degrees), saturation 0.6 and lightness `lightness` as "#rrggbb".
std::string hsl_colour(double hue, double lightness) {
  constexpr double kSaturation = 0.6;
  const double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * kSaturation;
  const double h = hue / 60.0;
  const double second = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0.0, g = 0.0, b = 0.0;
  switch (static_cast<int>(h)) {
    case 0: r = chroma, g = second; break;
    case 1: r = second, g = chroma; break;
    case 2: g = chroma, b = second; break;
    case 3: g = second, b = chroma; break;
    case 4: r = second, b = chroma; break;
    default: r = chroma, b = second; break;
  }
  const double m = lightness - chroma / 2.0;
  const auto byte = [&](double v) { return static_cast<unsigned>(std::lround((v + m) * 255.0)); };
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", byte(r), byte(g), byte(b));
  return text.data();
}

}  // namespace

std::string_view element_colour(std::int32_t z) {
  if (z < 1 || z > kLastElement) return kNoElementColour;
  for (std::size_t i = 0; i < kFirstElements.size(); ++i) {
    if (kFirstElements[i] == z) return kPalette[i];
  }
  return kFurtherPalette[static_cast<std::size_t>(z) % kFurtherPalette.size()];
}

std::string spare_colour(std::size_t n) {
  if (n < kFurtherPalette.size()) return std::string(kFurtherPalette[n]);
  n -= kFurtherPalette.size();
  // Hues a golden angle apart, each new one far from the last; three lightnesses in turn. The
  // first 987 all differ, far more than a legend holds; a repeat would be passed over like any
  // colour in use.
  constexpr double kGoldenAngle = 137.50776405003785;
  static constexpr std::array<double, 3> kLightness = {0.40, 0.55, 0.30};
  const double hue = std::fmod(static_cast<double>(n) * kGoldenAngle, 360.0);
  return hsl_colour(hue, kLightness[n % kLightness.size()]);
}

}  // namespace linex::util
