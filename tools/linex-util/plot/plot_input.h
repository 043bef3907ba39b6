// What a plot shows: the lines, the run's window, the title, the axis and its label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

struct PlotLine {
  double wavelength_nm = 0.0;
  double loggf = 0.0;
  std::int32_t ispx = 0;  // species index, as the line files hold it
};

// Whether line `a` comes before `b` among the strongest: the higher log gf, and between equal
// ones the shorter wavelength. The order in which lines get labels and a density's column names
// its strongest line.
inline bool stronger(const PlotLine& a, const PlotLine& b) {
  return a.loggf != b.loggf ? a.loggf > b.loggf : a.wavelength_nm < b.wavelength_nm;
}

// The run's window from its header, and the band of wavelengths linex takes lines from: 1 nm
// beyond each end on the line list's scale, which is vacuum wavelength. On the axis of an air run
// that band is the vacuum one converted to air, so it does not sit 1 nm beyond each end.
struct PlotWindow {
  double begin_nm = 0.0;     // WLBEG, on the axis's scale
  double end_nm = 0.0;       // WLEND
  double taken_lo_nm = 0.0;  // the band linex takes, on the axis's scale
  double taken_hi_nm = 0.0;
  bool air = false;          // an air run: the band is converted from vacuum wavelengths
};

// The wavelength axis: by default the band linex takes (the window and its margins), so that a
// line the run took far below the window (the record its search starts at) does not squeeze the
// rest into one pixel column; or a range the user gives; or every line and the band.
struct AxisChoice {
  enum class Kind { kWindow, kRange, kAll };
  Kind kind = Kind::kWindow;
  double lo_nm = 0.0;  // kRange: the axis's ends, on the axis's scale
  double hi_nm = 0.0;
};

struct PlotInput {
  std::string title;                   // "" for no heading
  std::string wavelength_label;        // e.g. "wavelength in air (nm)"
  std::vector<PlotLine> lines;         // finite values only
  std::optional<PlotWindow> window;
  std::size_t lines_not_drawn = 0;     // records whose values are not finite, noted on the plot
  AxisChoice axis;                     // kWindow without a window spans every line, as kAll
  bool pointer_hints = true;           // the caption says a line's values show under the pointer
                                       // (an SVG in a browser); a PNG or PDF shows none
  bool title_counts_lines = false;     // the title gives the number of records, so the subtitle
                                       // repeats it only where the lines drawn are fewer
};

}  // namespace linex::util
