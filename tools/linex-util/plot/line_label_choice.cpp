/*
 * Picks lines greedily, strongest first, in two passes over one list of candidates. The first pass
 * spreads the labels, one to a slot and none below the median; the second drops both conditions to
 * fill the labels left over. Positions already placed count in both passes, so the spacing holds
 * between them too. The result is in order of choice, not of wavelength.
 */
#include "linex-util/plot/line_label_choice.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace linex::util {

namespace {

double median_loggf(const std::vector<PlotLine>& lines) {
  std::vector<double> v;
  v.reserve(lines.size());
  for (const PlotLine& l : lines) v.push_back(l.loggf);
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 == 1) return upper;
  // nth_element leaves nothing greater than the upper middle value before it, so the largest there
  // is the lower middle one: -3, -1, -2, 0 give -1 and -2, a median of -1.5.
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2.0;
}

}  // namespace

std::vector<std::size_t> labelled_lines(const std::vector<PlotLine>& lines, const PlotFrame& frame,
                                        std::size_t max_labels) {
  std::vector<std::size_t> chosen;
  if (lines.empty() || max_labels == 0) return chosen;
  // Enough of the strongest lines to find the labels among, even where many crowd together.
  const std::size_t candidates = std::min(lines.size(), max_labels * 40);
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto stronger = [&](std::size_t a, std::size_t b) {
    return lines[a].loggf != lines[b].loggf ? lines[a].loggf > lines[b].loggf
                                            : lines[a].wavelength_nm < lines[b].wavelength_nm;
  };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(candidates), order.end(), stronger);
  const double median = median_loggf(lines);

  const double slot = (frame.right - frame.left) / static_cast<double>(max_labels);
  const auto slot_of = [&](double x) {
    // Clamped before the cast, since a negative double has no size_t value; with 10 labels, x at
    // the frame's right edge gives 10 and goes into slot 9.
    return static_cast<std::size_t>(std::clamp((x - frame.left) / slot, 0.0, static_cast<double>(max_labels - 1)));
  };
  std::vector<bool> slot_taken(max_labels, false);
  std::vector<bool> labelled(candidates, false);
  std::vector<double> placed;  // x of each label
  for (const bool one_per_slot : {true, false}) {
    for (std::size_t i = 0; i < candidates && chosen.size() < max_labels; ++i) {
      if (labelled[i]) continue;
      const PlotLine& l = lines[order[i]];
      const double x = frame.x(l.wavelength_nm);
      if (one_per_slot && (l.loggf < median || slot_taken[slot_of(x)])) continue;
      if (std::any_of(placed.begin(), placed.end(), [&](double p) { return std::fabs(p - x) < kLabelSpacing; })) {
        continue;
      }
      placed.push_back(x);
      labelled[i] = true;
      slot_taken[slot_of(x)] = true;
      chosen.push_back(order[i]);
    }
  }
  return chosen;
}

}  // namespace linex::util
