// One fixed colour per element, the same in every plot, so that a reader learns them once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linex::util {

// The colour of element Z as "#rrggbb". The sixteen elements with the most lines in stellar line
// lists (iron, titanium, chromium, nickel, ...) each have a colour of their own; every other
// element takes one of sixteen further colours by Z, so that it never shares a colour with one
// of those sixteen. Out-of-range Z (no element) get the grey of lines without an element.
std::string_view element_colour(std::int32_t z);

// The n-th spare colour, for a species whose colour and stroke another species of the same plot
// already shows: the sixteen further colours, then ones of ever new hue and lightness, none of
// them grey. Never the colour of one of the sixteen first elements, which a reader knows them by.
// The sequence never ends, so a colour that no species of a plot shows is always found in it.
std::string spare_colour(std::size_t n);

// Lines without an element reading, and species the legend groups as "others".
inline constexpr std::string_view kNoElementColour = "#777777";
inline constexpr std::string_view kOthersColour = "#a8a8a8";

}  // namespace linex::util
