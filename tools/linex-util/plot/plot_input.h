// What a plot shows: the lines, the run's window, the title and the axis label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

// Up to this many lines, each line is its own mark; above it, the plot draws an envelope.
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

}  // namespace linex::util
