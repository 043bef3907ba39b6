// The wavelength axis of a plot and the lines outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/plot/plot_axis.h"

namespace linex::util {
namespace {

// The window 655.5..657 nm of a vacuum run, and the band 654.5..658 nm it takes lines from.
constexpr PlotWindow kWindow{655.5, 657.0, 654.5, 658.0, false};

// The cases vary the wavelengths alone; strength and species are the same for each line.
std::vector<PlotLine> lines_at(const std::vector<double>& nm) {
  std::vector<PlotLine> lines;
  for (const double v : nm) lines.push_back({v, -1.0, 151});
  return lines;
}

TEST(PlotAxisTest, AxisAndTheLinesOutsideIt) {
  using Kind = AxisChoice::Kind;
  struct Case {
    const char* name;
    std::vector<double> lines;
    std::optional<PlotWindow> window;
    AxisChoice axis;
    double lo, hi;
    std::size_t drawn;
    std::string caption;
  };
  const Case cases[] = {
      {"the band, padded", {656.0, 656.5}, kWindow, {}, 654.43, 658.07, 2, ""},
      {"a line the run took far below the window", {200.07, 656.0, 656.5}, kWindow, {}, 654.43, 658.07, 2,
       "1 line at 200.07 nm outside the axis"},
      {"several on one side", {200.0701, 201.3, 201.3, 656.0}, kWindow, {}, 654.43, 658.07, 1,
       "3 lines outside the axis, 200.07\xE2\x80\x93" "201.3 nm"},
      {"several at one wavelength", {201.3, 201.3, 656.0}, kWindow, {}, 654.43, 658.07, 1,
       "2 lines at 201.3 nm outside the axis"},
      {"on both sides", {200.07, 656.0, 668.2, 669.0}, kWindow, {}, 654.43, 658.07, 1,
       "3 lines outside the axis, 1 at 200.07 nm and 2 at 668.2\xE2\x80\x93" "669 nm"},
      {"every line", {200.0, 656.0}, kWindow, {Kind::kAll}, 200.0 - 9.16, 658.0 + 9.16, 2, ""},
      {"no window: every line", {200.0, 700.0}, std::nullopt, {}, 190.0, 710.0, 2, ""},
      {"a range given, ends included", {655.9, 656.0, 656.4, 656.41}, kWindow, {Kind::kRange, 656.0, 656.4}, 656.0,
       656.4, 2, "2 lines outside the axis, 1 at 655.9 nm and 1 at 656.41 nm"},
      {"one line, no window", {500.0}, std::nullopt, {}, 499.5, 500.5, 1, ""},
      // A damaged file's wavelengths: an axis a double can hold, the rest outside it.
      {"no window, lines beyond any axis", {-1e308, 500.0, 1e308}, std::nullopt, {}, -1.04e300, 1.04e300, 1,
       "2 lines outside the axis, 1 at -1e+308 nm and 1 at 1e+308 nm"},
  };
  for (const Case& c : cases) {
    const AxisLines a = split_by_axis(lines_at(c.lines), c.window, c.axis);
    // The tolerance grows with the limit, to about 6.5e-7 at 654.43; a fixed one would be far
    // below the resolution of a double at 1.04e300.
    EXPECT_NEAR(a.lo_nm, c.lo, 1e-9 * std::max(1.0, std::fabs(c.lo))) << c.name;
    EXPECT_NEAR(a.hi_nm, c.hi, 1e-9 * std::max(1.0, std::fabs(c.hi))) << c.name;
    EXPECT_EQ(a.drawn.size(), c.drawn) << c.name;
    // The three lists together account for each input line, so a line that is not drawn still has
    // to turn up on one side.
    EXPECT_EQ(a.drawn.size() + a.below.size() + a.above.size(), c.lines.size()) << c.name;
    EXPECT_EQ(outside_caption(a), c.caption) << c.name;
    // An arrow for each side with lines beyond it, and their count beside it.
    const std::string arrows = outside_arrows(a, PlotFrame{});
    EXPECT_EQ(arrows.empty(), c.caption.empty()) << c.name;
    std::size_t polygons = 0;
    // Searching on from at + 1 passes the tag just counted; starting from at would find it again
    // without end.
    for (std::size_t at = arrows.find("<polygon"); at != std::string::npos; at = arrows.find("<polygon", at + 1)) {
      ++polygons;
    }
    // One arrow per side, however many lines lie there: 200.0701, 201.3 and 201.3 below the axis
    // give a single polygon.
    EXPECT_EQ(polygons, (a.below.empty() ? 0u : 1u) + (a.above.empty() ? 0u : 1u)) << c.name;
  }
}

}  // namespace
}  // namespace linex::util
