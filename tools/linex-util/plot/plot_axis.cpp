/*
 * Fixes the ends of the wavelength axis and describes the lines beyond them. The split comes
 * first: it takes the ends from a given range or from a padded span, then sorts the lines into
 * drawn, below and above. The caption and the arrows are both built from that result and word
 * wavelengths through the same helper, so they agree. That helper needs at least one line, so its
 * callers check for an empty side first.
 */
#include "linex-util/plot/plot_axis.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "linex-util/common/number_text.h"
#include "linex-util/plot/svg_text.h"

namespace linex::util {

namespace {

constexpr const char* kEnDash = "\xE2\x80\x93";

// The band and every line, padded.
std::pair<double, double> span_of(const std::vector<PlotLine>& lines, const std::optional<PlotWindow>& window,
                                  bool with_lines) {
  // Reversed infinities, so that the first wavelength replaces both. A NaN loses each comparison
  // and is passed over; with nothing counted lo stays above hi and the axis falls back to 0..1.
  double lo = INFINITY, hi = -INFINITY;
  if (with_lines) {
    for (const PlotLine& l : lines) {
      lo = std::min(lo, l.wavelength_nm);
      hi = std::max(hi, l.wavelength_nm);
    }
  }
  if (window) {
    const PlotWindow& w = *window;
    lo = std::min({lo, w.begin_nm, w.end_nm, w.taken_lo_nm, w.taken_hi_nm});
    hi = std::max({hi, w.begin_nm, w.end_nm, w.taken_lo_nm, w.taken_hi_nm});
  }
  if (!(lo <= hi)) return {0.0, 1.0};
  // An axis whose width a double can hold, whatever a damaged file holds: lines beyond it are
  // outside the axis.
  constexpr double kFarthest = 1e300;
  lo = std::clamp(lo, -kFarthest, kFarthest);
  hi = std::clamp(hi, -kFarthest, kFarthest);
  // 500..600 nm is padded by 2 to 498..602; a single wavelength has no span to take a share of and
  // gets 0.5 nm on each side.
  const double pad = hi > lo ? (hi - lo) * 0.02 : 0.5;
  return {lo - pad, hi + pad};
}

// A wavelength to 0.001 nm; one no line has (a damaged file's) as its shortest text.
std::string nm_text(double nm) { return std::fabs(nm) < 1e15 ? rounded(nm, 3) : shortest(nm); }

// "200.07 nm", or "200.07–201.3 nm" for lines at several wavelengths.
std::string where(const std::vector<PlotLine>& lines) {
  const auto [lo, hi] = std::minmax_element(lines.begin(), lines.end(), [](const PlotLine& a, const PlotLine& b) {
    return a.wavelength_nm < b.wavelength_nm;
  });
  const std::string a = nm_text(lo->wavelength_nm);
  const std::string b = nm_text(hi->wavelength_nm);
  // Compared as text, not as numbers: wavelengths that differ only beyond the digits shown are
  // given as one.
  return a == b ? a + " nm" : a + kEnDash + b + " nm";
}

std::string side_arrow(const std::vector<PlotLine>& lines, const PlotFrame& f, bool left, const std::string& title) {
  double strongest = -INFINITY;
  for (const PlotLine& l : lines) strongest = std::max(strongest, l.loggf);
  // Kept 10 px inside the frame's top and bottom (std::max, not std::clamp: no order is assumed).
  const double y = std::max(f.top + 10.0, std::min(f.y(strongest), f.bottom - 10.0));
  // Offsets count inwards from the edge, so one set of numbers serves both sides: the tip is at 3
  // px, the base at 13 and the count at 16, which makes the arrow point outwards.
  const double sign = left ? 1.0 : -1.0;
  const double edge = left ? f.left : f.right;
  const auto at = [&](double dx, double dy) { return fixed(edge + sign * dx, 1) + "," + fixed(y + dy, 1); };
  return "<g><title>" + xml_escape(title) + "</title><polygon points=\"" + at(3, 0) + " " + at(13, -6) + " " +
         at(13, 6) + "\"/><text x=\"" + fixed(edge + sign * 16.0, 1) + "\" y=\"" + fixed(y + 4.0, 1) +
         "\" text-anchor=\"" + (left ? "start" : "end") + "\">" + std::to_string(lines.size()) + "</text></g>\n";
}

}  // namespace

AxisLines split_by_axis(std::vector<PlotLine>&& lines, const std::optional<PlotWindow>& window,
                        const AxisChoice& axis) {
  AxisLines out;
  if (axis.kind == AxisChoice::Kind::kRange) {
    out.lo_nm = axis.lo_nm;
    out.hi_nm = axis.hi_nm;
  } else {
    // With a window and no wish for all lines, the band alone sets the span, and lines beyond its
    // padding end up outside.
    const bool with_lines = axis.kind == AxisChoice::Kind::kAll || !window;
    std::tie(out.lo_nm, out.hi_nm) = span_of(lines, window, with_lines);
  }
  // Copied out before the erase below, which uses the same two comparisons. A line exactly on an
  // end, or with a NaN wavelength, meets neither and stays among the drawn.
  for (const PlotLine& l : lines) {
    if (l.wavelength_nm < out.lo_nm) out.below.push_back(l);
    if (l.wavelength_nm > out.hi_nm) out.above.push_back(l);
  }
  if (!out.below.empty() || !out.above.empty()) {
    std::erase_if(lines, [&](const PlotLine& l) { return l.wavelength_nm < out.lo_nm || l.wavelength_nm > out.hi_nm; });
  }
  out.drawn = std::move(lines);
  return out;
}

std::string outside_caption(const AxisLines& axis) {
  const std::size_t n = axis.below.size() + axis.above.size();
  if (n == 0) return "";
  if (axis.below.empty() || axis.above.empty()) {
    const std::vector<PlotLine>& side = axis.below.empty() ? axis.above : axis.below;
    const std::string at = where(side);
    // The dash appears only between two different wavelengths, so without one the whole side
    // shares a single wavelength and "at" fits.
    if (at.find(kEnDash) == std::string::npos) return counted(n, "line") + " at " + at + " outside the axis";
    return counted(n, "line") + " outside the axis, " + at;
  }
  return counted(n, "line") + " outside the axis, " + std::to_string(axis.below.size()) + " at " + where(axis.below) +
         " and " + std::to_string(axis.above.size()) + " at " + where(axis.above);
}

std::string outside_arrows(const AxisLines& axis, const PlotFrame& frame) {
  if (axis.below.empty() && axis.above.empty()) return "";
  std::string s = "<g id=\"outside\" fill=\"#34445e\" font-size=\"11\">\n";
  if (!axis.below.empty()) {
    s += side_arrow(axis.below, frame, true, counted(axis.below.size(), "line") + " at " + where(axis.below) +
                                                 ", below the axis");
  }
  if (!axis.above.empty()) {
    s += side_arrow(axis.above, frame, false, counted(axis.above.size(), "line") + " at " + where(axis.above) +
                                                  ", above the axis");
  }
  return s + "</g>\n";
}

}  // namespace linex::util
