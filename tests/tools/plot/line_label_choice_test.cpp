// Which lines of a plot get a label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linex-util/plot/line_label_choice.h"

namespace linex::util {
namespace {

// A frame `width` px wide whose axis reads 0..width nm, so that a line's wavelength is its x.
PlotFrame frame_of_width(double width) {
  // One nm takes one px and both scales start at 0; the frame's other members keep what PlotFrame
  // gives them.
  PlotFrame f;
  f.left = 0.0;
  f.right = width;
  f.wavelength_lo = 0.0;
  f.wavelength_hi = width;
  return f;
}

// The labelled lines' wavelengths (= x) and their labels' places (to a millionth of a pixel: the
// frame's scale rounds), each sorted.
struct Labelled {
  std::vector<double> lines, places;
};
Labelled labelled(const std::vector<PlotLine>& lines, double width, std::size_t max_labels) {
  Labelled got;
  for (const LineLabelPlace& p : labelled_lines(lines, frame_of_width(width), max_labels)) {
    got.lines.push_back(lines[p.line].wavelength_nm);
    got.places.push_back(std::round(p.x * 1e6) / 1e6);
  }
  std::sort(got.lines.begin(), got.lines.end());
  std::sort(got.places.begin(), got.places.end());
  return got;
}

TEST(LineLabelChoiceTest, StrongestFirstSpreadOverTheAxis) {
  struct Case {
    const char* name;
    std::vector<PlotLine> lines;  // wavelength (= x, px), log gf
    double width;
    std::size_t max_labels;
    std::vector<double> labelled;
    std::vector<double> places;  // the labels' places; empty: at their sticks
  };
  std::vector<PlotLine> equal;
  for (int x = 0; x < 840; x += 5) equal.push_back({static_cast<double>(x), -1.0, 151});
  std::vector<double> every_slot;
  for (int x = 0; x < 840; x += 60) every_slot.push_back(x);
  const Case cases[] = {
      {"equal lines all along: the first of each slot", equal, 840, 14, every_slot, {}},
      {"strong lines crowded together all named before weaker ones elsewhere",
       {{100, 0.49, 151}, {115, 0.49, 151}, {128, 0.46, 151}, {140, 0.41, 151}, {300, -1.0, 151},
        {500, -1.5, 151}, {700, -2.0, 151}},
       840, 4, {100, 115, 128, 140}, {}},
      {"a weak line alone in its slot waits for the strong ones crowding another",
       {{10, 0.0, 151}, {30, -0.1, 151}, {50, -0.2, 151}, {100, -5.0, 151}}, 120, 2, {10, 30}, {}},
      {"the label cap reached before the weak line's turn",
       {{10, 0.0, 151}, {30, -0.2, 151}, {50, -0.4, 151}, {700, -5.0, 151}}, 840, 3, {10, 30, 50}, {}},
      {"a weak line labelled once the stronger one has no room beside a label",
       {{10, 0.0, 151}, {11, -0.5, 151}, {100, -3.0, 151}, {12, 0.0, 151}}, 840, 4, {10, 12, 100}, {10, 22, 100}},
      {"a line at least as strong as the median takes its slot before the crowd's second",
       {{10, 0.0, 151}, {30, -0.1, 151}, {50, -0.3, 151}, {700, -0.2, 151}, {750, -6.0, 151}, {800, -7.0, 151}},
       840, 3, {10, 30, 700}, {}},
      {"a label shifts beside its stick by the least that keeps the spacing",
       {{0, 0.0, 151}, {11.9, 0.0, 151}, {12, 0.0, 151}}, 840, 14, {0, 11.9, 12}, {0, 12, 24}},
      {"no further than the spacing, and not out of the frame",
       {{100, 0.0, 151}, {105, -0.1, 151}, {110, -0.2, 151}, {115, -0.3, 151}, {4, 0.0, 151}, {0, -0.1, 151}},
       840, 14, {4, 100, 105, 115}, {4, 100, 112, 124}},
      {"no lines", {}, 840, 14, {}, {}},
      {"no labels", {{10, 0.0, 151}}, 840, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const Labelled got = labelled(c.lines, c.width, c.max_labels);
    EXPECT_EQ(got.lines, c.labelled) << c.name;
    EXPECT_EQ(got.places, c.places.empty() ? c.labelled : c.places) << c.name;
  }
}

// On plots of random lines: no two labels closer than the spacing, each within its shift of its
// stick; a line is labelled only when every stronger line is labelled or has no room for a label;
// and a label is left free only when every line is labelled or has no room.
TEST(LineLabelChoiceTest, NoLabelWhileAStrongerLineHasRoom) {
  std::mt19937 random(28);
  std::uniform_real_distribution<double> position(0.0, 888.0);
  std::normal_distribution<double> strength(-2.0, 1.5);
  const PlotFrame frame = frame_of_width(888.0);
  for (int plot = 0; plot < 300; ++plot) {
    std::vector<PlotLine> lines(1 + random() % 120);
    for (PlotLine& l : lines) l = {std::round(position(random)), std::round(strength(random) * 4.0) / 4.0, 151};
    // Places are compared to the nearest 1e-9 px: the frame's scale rounds.
    constexpr double kSlack = 1e-9;
    const std::vector<LineLabelPlace> chosen = labelled_lines(lines, frame, 14);
    std::vector<bool> is_labelled(lines.size(), false);
    for (const LineLabelPlace& p : chosen) is_labelled[p.line] = true;
    // Room for a label within reach of x, tried every half pixel and at the reach's ends.
    const auto has_room = [&](double x) {
      for (double p = x - kMaxLabelShift; p <= x + kMaxLabelShift; p += 0.5) {
        if (p >= frame.left && p <= frame.right &&
            std::none_of(chosen.begin(), chosen.end(),
                         [&](const LineLabelPlace& q) { return std::fabs(p - q.x) < kLabelSpacing; })) {
          return true;
        }
      }
      return false;
    };
    for (const LineLabelPlace& p : chosen) {
      ASSERT_LE(std::fabs(p.x - lines[p.line].wavelength_nm), kMaxLabelShift + kSlack) << "plot " << plot;
      for (const LineLabelPlace& q : chosen) {
        if (&p != &q) {
          ASSERT_GE(std::fabs(p.x - q.x), kLabelSpacing - kSlack) << "plot " << plot;
        }
      }
      for (std::size_t s = 0; s < lines.size(); ++s) {
        if (lines[s].loggf > lines[p.line].loggf && !is_labelled[s]) {
          ASSERT_FALSE(has_room(lines[s].wavelength_nm))
              << "plot " << plot << ": " << lines[p.line].wavelength_nm << " (" << lines[p.line].loggf
              << ") labelled, " << lines[s].wavelength_nm << " (" << lines[s].loggf << ") not";
        }
      }
    }
    if (chosen.size() < 14) {
      for (std::size_t s = 0; s < lines.size(); ++s) {
        ASSERT_TRUE(is_labelled[s] || !has_room(lines[s].wavelength_nm))
            << "plot " << plot << ": a free label left while " << lines[s].wavelength_nm << " has room for it";
      }
    }
  }
}

}  // namespace
}  // namespace linex::util
