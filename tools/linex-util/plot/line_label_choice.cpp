#include "linex-util/plot/line_label_choice.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

struct Candidate {
  std::size_t line = 0;
  std::size_t tie_rank = 0;  // among the lines of its slot with the same log gf, by wavelength
};

// Enough of the strongest lines of each slot to find the labels among, even where many crowd
// together; ordered strongest first, ties spread over the slots.
std::vector<Candidate> candidates(const std::vector<PlotLine>& lines, const PlotFrame& frame, std::size_t slots) {
  constexpr std::size_t kPerSlot = 40;
  const double width = (frame.right - frame.left) / static_cast<double>(slots);
  std::vector<std::vector<std::size_t>> in_slot(slots);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double at = std::clamp((frame.x(lines[i].wavelength_nm) - frame.left) / width, 0.0,
                                 static_cast<double>(slots - 1));
    in_slot[static_cast<std::size_t>(at)].push_back(i);
  }
  const auto by_strength = [&](std::size_t a, std::size_t b) { return stronger(lines[a], lines[b]); };
  std::vector<Candidate> all;
  for (std::vector<std::size_t>& s : in_slot) {
    const std::size_t n = std::min(s.size(), kPerSlot);
    std::partial_sort(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), s.end(), by_strength);
    for (std::size_t k = 0, first_equal = 0; k < n; ++k) {
      if (lines[s[k]].loggf != lines[s[first_equal]].loggf) first_equal = k;
      all.push_back({s[k], k - first_equal});
    }
  }
  std::sort(all.begin(), all.end(), [&](const Candidate& a, const Candidate& b) {
    if (lines[a.line].loggf != lines[b.line].loggf) return lines[a.line].loggf > lines[b.line].loggf;
    if (a.tie_rank != b.tie_rank) return a.tie_rank < b.tie_rank;
    return lines[a.line].wavelength_nm < lines[b.line].wavelength_nm;
  });
  return all;
}

// The place nearest `x` within kMaxLabelShift and the frame that keeps kLabelSpacing from every
// label placed; none when there is no such place. The nearest place is `x` itself or one that
// touches a placed label's spacing.
std::optional<double> free_place(double x, const std::vector<LineLabelPlace>& placed, const PlotFrame& frame) {
  constexpr double kSlack = 1e-9;  // p +- spacing, measured back, may come out a rounding short
  const auto fits = [&](double p) {
    if (std::fabs(p - x) > kMaxLabelShift + kSlack || p < frame.left || p > frame.right) return false;
    return std::none_of(placed.begin(), placed.end(),
                        [&](const LineLabelPlace& q) { return std::fabs(p - q.x) < kLabelSpacing - kSlack; });
  };
  std::optional<double> best;
  const auto consider = [&](double p) {
    if (fits(p) && (!best || std::fabs(p - x) < std::fabs(*best - x))) best = p;
  };
  consider(x);
  for (const LineLabelPlace& q : placed) {
    consider(q.x - kLabelSpacing);
    consider(q.x + kLabelSpacing);
  }
  return best;
}

}  // namespace

std::vector<LineLabelPlace> labelled_lines(const std::vector<PlotLine>& lines, const PlotFrame& frame,
                                           std::size_t max_labels) {
  std::vector<LineLabelPlace> placed;
  if (lines.empty() || max_labels == 0) return placed;
  const std::vector<Candidate> order = candidates(lines, frame, max_labels);
  const double median = median_loggf(lines);
  std::vector<bool> labelled(order.size(), false);
  for (const bool strong : {true, false}) {
    for (std::size_t i = 0; i < order.size() && placed.size() < max_labels; ++i) {
      const PlotLine& l = lines[order[i].line];
      if (labelled[i] || (strong && l.loggf < median)) continue;
      if (const std::optional<double> p = free_place(frame.x(l.wavelength_nm), placed, frame)) {
        placed.push_back({order[i].line, *p});
        labelled[i] = true;
      }
    }
  }
  return placed;
}

}  // namespace linex::util
