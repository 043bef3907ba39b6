// The stick spectrum as a self-contained SVG document: log gf against wavelength, one colour per
// element (the same in every plot), the ionisation stage by the stroke (solid neutral, dashed
// first ion, dotted second, ...), a legend of species, axes with ticks, the run's window shaded
// with its 1 nm margins, and labels on the strongest lines.
//
// Up to kMaxLinesDrawnOneByOne lines each line is its own mark with a <title> (species,
// wavelength, log gf) that a browser shows when pointing at it. Above that the plot draws an
// envelope: in each pixel column, for each species, only the strongest line, so the document
// stays small and quick to render whatever the number of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linex::util {

inline constexpr std::size_t kMaxLinesDrawnOneByOne = 20000;

struct PlotLine {
  double wavelength_nm = 0.0;
  double loggf = 0.0;
  std::int32_t ispx = 0;  // species index, as the line files hold it
};

struct PlotWindow {
  double begin_nm = 0.0;
  double end_nm = 0.0;
};

struct PlotInput {
  std::string title;
  std::string wavelength_label;        // e.g. "wavelength in air (nm)"
  std::vector<PlotLine> lines;         // finite values only
  std::optional<PlotWindow> window;
  std::size_t lines_not_drawn = 0;     // records whose values are not finite, noted on the plot
};

std::string render_stick_plot(const PlotInput& input);

// Text safe inside XML character data and attribute values: & < > " ' escaped; control
// characters XML 1.0 cannot hold, and bytes that are not well-formed UTF-8 (a file name in
// another encoding), replaced by U+FFFD.
std::string xml_escape(std::string_view text);

// Evenly spaced "nice" tick values (1, 2 or 5 times a power of ten apart) covering lo..hi with
// about `target` intervals, and the number of decimals their labels need.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
};
Ticks nice_ticks(double lo, double hi, int target);

}  // namespace linex::util
