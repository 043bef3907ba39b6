#include "linex-util/plot/stick_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sstream>

#include "format/species.h"
#include "linex-util/common/number_text.h"
#include "linex-util/plot/line_label_choice.h"
#include "linex-util/plot/svg_text.h"

namespace linex::util {

namespace {

// Coordinates with one decimal: a tenth of a pixel is finer than any screen shows.
void append_coordinate(std::string& s, double v) {
  std::array<char, 32> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.1f", v);
  s.append(buf.data(), static_cast<std::size_t>(n));
}

void append_stick(std::string& d, double x, double y_bottom, double y_top) {
  d += 'M';
  append_coordinate(d, x);
  d += ' ';
  append_coordinate(d, y_bottom);
  d += 'V';
  append_coordinate(d, y_top);
}

// The groups' elements, `element(g)` for each group g in `order`, gathered by stroke style. A
// dashed style is drawn solid through a mask of horizontal stripes (stroke_masks), one mask for
// all groups of the style: a dash pattern on thousands of sticks, or a mask for each species,
// costs a browser seconds to draw.
template <typename Element>
std::string by_stroke(const std::vector<SpeciesGroup>& groups, const std::vector<std::size_t>& order,
                      const Element& element) {
  std::string s;
  for (int stroke = 0; stroke < kStrokeStyles; ++stroke) {
    std::string inner;
    for (const std::size_t g : order) {
      if (groups[g].stroke == stroke) inner += element(g);
    }
    if (inner.empty()) continue;
    s += stroke == 0 ? inner : "<g mask=\"url(#stroke-" + std::to_string(stroke) + ")\">\n" + inner + "</g>\n";
  }
  return s;
}

std::string each_line(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame) {
  const auto& groups = species.groups();
  std::vector<std::vector<const PlotLine*>> members(groups.size());
  for (const PlotLine& l : lines) members[species.group_of(l.ispx)].push_back(&l);
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return groups[a].lines > groups[b].lines; });
  return by_stroke(groups, order, [&](std::size_t g) {
    std::string s = "<g stroke=\"" + groups[g].colour + "\">\n";
    for (const PlotLine* l : members[g]) {
      s += "<path d=\"";
      append_stick(s, frame.x(l->wavelength_nm), frame.bottom, frame.y(l->loggf));
      s += "\"><title>" + xml_escape(species_name(l->ispx)) + " " + fixed(l->wavelength_nm, 4) + " nm, log gf " +
           fixed(l->loggf, 3) + "</title></path>\n";
    }
    return s + "</g>\n";
  });
}

std::string envelope(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame) {
  const auto& groups = species.groups();
  const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(frame.right - frame.left)));
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  // strongest[c * groups + g]: the highest log gf of group g in pixel column c.
  std::vector<double> strongest(groups.size() * columns, kNone);
  for (const PlotLine& l : lines) {
    const double offset = std::floor(frame.x(l.wavelength_nm) - frame.left);
    const auto c = static_cast<std::size_t>(std::clamp(offset, 0.0, static_cast<double>(columns - 1)));
    double& v = strongest[c * groups.size() + species.group_of(l.ispx)];
    v = std::max(v, l.loggf);
  }
  // In each column the sticks stand inside each other; each group draws only the part of its
  // stick above the next shorter one, which is what shows when the shorter ones are drawn over
  // the taller. Nothing overlaps, so no group hides another whatever the drawing order.
  std::vector<std::string> paths(groups.size());
  std::vector<std::pair<double, std::size_t>> present;
  for (std::size_t c = 0; c < columns; ++c) {
    present.clear();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const double v = strongest[c * groups.size() + g];
      if (v != kNone) present.emplace_back(v, g);
    }
    std::sort(present.begin(), present.end());
    double below = frame.bottom;
    for (const auto& [loggf, g] : present) {
      const double top = frame.y(loggf);
      if (top >= below) continue;  // as tall as the one below: nothing of it shows
      append_stick(paths[g], frame.left + static_cast<double>(c) + 0.5, below, top);
      below = top;
    }
  }
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return by_stroke(groups, order, [&](std::size_t g) {
    return paths[g].empty() ? std::string() : "<path stroke=\"" + groups[g].colour + "\" d=\"" + paths[g] + "\"/>\n";
  });
}

}  // namespace

std::string stroke_masks(const PlotFrame& frame) {
  std::string s;
  for (int stroke = 1; stroke < kStrokeStyles; ++stroke) {
    std::vector<double> dashes;
    std::istringstream in(stroke_dasharray(stroke));
    for (double v = 0; in >> v;) dashes.push_back(v);
    const double period = std::accumulate(dashes.begin(), dashes.end(), 0.0);
    const std::string id = std::to_string(stroke);
    // The stripes start at the wavelength axis, as a dashed stick drawn from it would.
    s += "<pattern id=\"stripes-" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"" + fixed(frame.bottom, 1) +
         "\" width=\"10\" height=\"" + shortest(period) + "\">";
    double at = 0.0;
    for (std::size_t i = 0; i < dashes.size(); i += 2) {
      s += "<rect y=\"" + shortest(at) + "\" width=\"10\" height=\"" + shortest(dashes[i]) + "\" fill=\"white\"/>";
      at += dashes[i] + (i + 1 < dashes.size() ? dashes[i + 1] : 0.0);
    }
    s += "</pattern>\n";
    s += "<mask id=\"stroke-" + id + "\" maskUnits=\"userSpaceOnUse\" x=\"" + fixed(frame.left, 1) + "\" y=\"" +
         fixed(frame.top, 1) + "\" width=\"" + fixed(frame.right - frame.left, 1) + "\" height=\"" +
         fixed(frame.bottom - frame.top, 1) + "\"><rect x=\"" + fixed(frame.left, 1) + "\" y=\"" + fixed(frame.top, 1) +
         "\" width=\"" + fixed(frame.right - frame.left, 1) + "\" height=\"" + fixed(frame.bottom - frame.top, 1) +
         "\" fill=\"url(#stripes-" + id + ")\"/></mask>\n";
  }
  return s;
}

std::string stick_marks(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame) {
  return draws_envelope(lines.size()) ? envelope(lines, species, frame) : each_line(lines, species, frame);
}

namespace {

// The label of line `l` at `x`: its species and wavelength written upwards above the frame, and a
// dotted lead down to the top of its stick.
std::string line_label(const PlotLine& l, const PlotSpecies& species, const PlotFrame& frame, double x) {
  const SpeciesGroup& g = species.groups()[species.group_of(l.ispx)];
  const double top = frame.y(l.loggf);
  std::string s;
  if (top > frame.top + 2.0) {
    s += "<line x1=\"" + fixed(x, 1) + "\" y1=\"" + fixed(top, 1) + "\" x2=\"" + fixed(x, 1) + "\" y2=\"" +
         fixed(frame.top, 1) + "\" stroke=\"" + g.colour + "\" stroke-dasharray=\"1 3\" stroke-opacity=\"0.8\"/>\n";
  }
  // Written upwards from just above the frame; the glyphs sit left of the baseline, so the
  // baseline goes a little right of the stick to centre the text on it.
  s += "<text transform=\"translate(" + fixed(x + 3.5, 1) + " " + fixed(frame.top - 4.0, 1) +
       ") rotate(-90)\" fill=\"" + (g.others ? std::string("#555555") : g.colour) + "\">" +
       xml_escape(species_name(l.ispx)) + " " + fixed(l.wavelength_nm, 3) + "</text>\n";
  return s;
}

}  // namespace

std::string line_labels(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame,
                        std::size_t max_labels) {
  std::string s;
  for (const std::size_t i : labelled_lines(lines, frame, max_labels)) {
    s += line_label(lines[i], species, frame, frame.x(lines[i].wavelength_nm));
  }
  return s;
}

}  // namespace linex::util
