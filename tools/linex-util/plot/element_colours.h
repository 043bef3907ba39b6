// One fixed colour per element, the same in every plot, so that a reader learns them once.
#pragma once

#include <cstdint>
#include <string_view>

namespace linex::util {

// The colour of element Z as "#rrggbb". The elements with the most lines in stellar line lists
// (iron, titanium, chromium, nickel, ...) each have a colour of their own, chosen to be told
// apart from each other and from the grey of "others"; every other element takes one of the same
// colours by Z. Out-of-range Z (no element) get the grey of lines without an element.
std::string_view element_colour(std::int32_t z);

// Lines without an element reading, and species the legend groups as "others".
inline constexpr std::string_view kNoElementColour = "#777777";
inline constexpr std::string_view kOthersColour = "#a8a8a8";

}  // namespace linex::util
