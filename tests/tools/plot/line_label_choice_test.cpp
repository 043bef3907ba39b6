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

std::vector<double> labelled_positions(const std::vector<PlotLine>& lines, double width, std::size_t max_labels) {
  std::vector<double> x;
  // The result holds indices into lines. Their positions are sorted below, so the cases need not
  // state the order in which labels were given.
  for (const std::size_t i : labelled_lines(lines, frame_of_width(width), max_labels)) x.push_back(lines[i].wavelength_nm);
  std::sort(x.begin(), x.end());
  return x;
}

// The axis is divided into max_labels slots. A slot's strongest line goes first if it is no weaker
// than the median log gf; the labels left go by strength to lines with room. With 840 px and 3
// labels a slot is 280 px wide: in the case with six lines the median is -0.25, so 700 at -0.2 is
// labelled before 30 at -0.1, and 50 gets nothing.
TEST(LineLabelChoiceTest, StrongLinesSpreadOverTheAxis) {
  struct Case {
    const char* name;
    std::vector<PlotLine> lines;  // wavelength (= x, px), log gf
    double width;
    std::size_t max_labels;
    std::vector<double> labelled;
  };
  std::vector<PlotLine> equal;
  // These 168 lines share one strength, so the median holds none back; 840 px over 14 labels gives
  // slots of 60 px, the step of every_slot.
  for (int x = 0; x < 840; x += 5) equal.push_back({static_cast<double>(x), -1.0, 151});
  std::vector<double> every_slot;
  for (int x = 0; x < 840; x += 60) every_slot.push_back(x);
  const Case cases[] = {
      {"equal lines all along: the first of each slot", equal, 840, 14, every_slot},
      {"a weak line alone in its slot waits for the strong ones crowding another",
       {{10, 0.0, 151}, {30, -0.1, 151}, {50, -0.2, 151}, {100, -5.0, 151}}, 120, 2, {10, 30}},
      {"the label cap reached before the weak line's turn",
       {{10, 0.0, 151}, {30, -0.2, 151}, {50, -0.4, 151}, {700, -5.0, 151}}, 840, 3, {10, 30, 50}},
      {"a weak line labelled once the stronger one has no room beside a label",
       {{10, 0.0, 151}, {15, -0.5, 151}, {100, -3.0, 151}}, 840, 3, {10, 100}},
      {"a line at least as strong as the median takes its slot before the crowd's second",
       {{10, 0.0, 151}, {30, -0.1, 151}, {50, -0.3, 151}, {700, -0.2, 151}, {750, -6.0, 151}, {800, -7.0, 151}},
       840, 3, {10, 30, 700}},
      {"labels keep their spacing", {{0, 0.0, 151}, {11.9, 0.0, 151}, {12, 0.0, 151}}, 840, 14, {0, 12}},
      {"no lines", {}, 840, 14, {}},
      {"no labels", {{10, 0.0, 151}}, 840, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labelled_positions(c.lines, c.width, c.max_labels), c.labelled) << c.name;
  }
}

// On plots of random lines: a line weaker than the median is labelled only when every stronger
// line is labelled or has a label within reach (closer than the spacing), and no two labels are
// closer than that.
TEST(LineLabelChoiceTest, NoWeakLabelWhileAStrongerLineHasRoom) {
  std::mt19937 random(28);
  std::uniform_real_distribution<double> position(0.0, 888.0);
  std::normal_distribution<double> strength(-2.0, 1.5);
  for (int plot = 0; plot < 300; ++plot) {
    // At least one line, which the median below needs: for n = 0 it would index before the start.
    std::vector<PlotLine> lines(1 + random() % 120);
    // Rounding to whole pixels and quarter steps of log gf lets lines share positions and
    // strengths, so ties are tried too.
    for (PlotLine& l : lines) l = {std::round(position(random)), std::round(strength(random) * 4.0) / 4.0, 151};
    const std::vector<std::size_t> chosen = labelled_lines(lines, frame_of_width(888.0), 14);
    std::vector<double> loggf;
    for (const PlotLine& l : lines) loggf.push_back(l.loggf);
    std::sort(loggf.begin(), loggf.end());
    const std::size_t n = loggf.size();
    const double median = n % 2 == 1 ? loggf[n / 2] : (loggf[n / 2 - 1] + loggf[n / 2]) / 2.0;
    std::vector<bool> labelled(lines.size(), false);
    for (const std::size_t i : chosen) labelled[i] = true;
    const auto near_a_label = [&](double x) {
      // Strictly closer, so a line exactly the spacing away still has room, and a labelled line is
      // near its own label at distance 0.
      return std::any_of(chosen.begin(), chosen.end(),
                         [&](std::size_t i) { return std::fabs(lines[i].wavelength_nm - x) < kLabelSpacing; });
    };
    for (const std::size_t i : chosen) {
      for (const std::size_t j : chosen) {
        if (i != j) {
          ASSERT_GE(std::fabs(lines[i].wavelength_nm - lines[j].wavelength_nm), kLabelSpacing);
        }
      }
      // A line at or above the median may take its slot ahead of a stronger line crowded into
      // another slot, so the rule is checked for weaker ones alone.
      if (lines[i].loggf >= median) continue;
      for (std::size_t s = 0; s < lines.size(); ++s) {
        if (lines[s].loggf > lines[i].loggf && !labelled[s]) {
          ASSERT_TRUE(near_a_label(lines[s].wavelength_nm))
              << "plot " << plot << ": " << lines[i].wavelength_nm << " (" << lines[i].loggf << ") labelled, "
              << lines[s].wavelength_nm << " (" << lines[s].loggf << ") not";
        }
      }
    }
    // Fewer than 14 labels are accepted only if each line is labelled or lies too near a label.
    ASSERT_EQ(chosen.size() == 14 || chosen.size() == lines.size() ||
                  std::all_of(lines.begin(), lines.end(), [&](const PlotLine& l) { return near_a_label(l.wavelength_nm); }),
              true)
        << "plot " << plot << ": a free label left while a line has room for it";
  }
}

}  // namespace
}  // namespace linex::util
