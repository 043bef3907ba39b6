#include "linex-util/plot/stick_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// The text of a column's width: "24.8 pm", "0.124 nm" (three significant digits).
std::string width_text(double nm) {
  if (!(nm > 0.0) || !std::isfinite(nm)) return shortest(nm) + " nm";
  if (nm >= 0.1) return rounded(nm, 3) + " nm";
  const double pm = nm * 1000.0;
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(pm))), 0, 9);
  return rounded(pm, decimals) + " pm";
}

// One column's bar, from the wavelength axis up to its count, with a <title> a browser shows
// when pointing at it: "12 lines at 505.2101–505.2349 nm; the strongest Ca I 505.2342 nm, log gf
// 0.490".
std::string density_bar(const DensityColumn& col, std::size_t c, const PlotLine& strongest, const PlotFrame& counts) {
  const double per_px = (counts.wavelength_hi - counts.wavelength_lo) / (counts.right - counts.left);
  const double from = counts.wavelength_lo + static_cast<double>(c) * per_px;
  // Four decimals, more where a column is narrower than 0.001 nm, so that its ends differ.
  const double wanted = std::isfinite(per_px) && per_px > 0.0 ? std::ceil(-std::log10(per_px)) + 1.0 : 4.0;
  const int decimals = static_cast<int>(std::clamp(wanted, 4.0, 9.0));
  std::string s = "<path d=\"";
  append_stick(s, counts.left + static_cast<double>(c) + 0.5, counts.bottom,
               counts.y(static_cast<double>(col.lines)));
  s += "\"><title>" + counted(col.lines, "line") + " at " + fixed(from, decimals) + "\xE2\x80\x93" +
       fixed(from + per_px, decimals) + " nm; the strongest " + xml_escape(species_name(strongest.ispx)) + " " +
       fixed(strongest.wavelength_nm, 4) + " nm, log gf " + fixed(strongest.loggf, 3) + "</title></path>\n";
  return s;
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

std::size_t pixel_columns(const PlotFrame& frame) {
  return static_cast<std::size_t>(std::max(1.0, std::floor(frame.right - frame.left)));
}

std::vector<DensityColumn> density_columns(const std::vector<PlotLine>& lines, const PlotFrame& frame) {
  std::vector<DensityColumn> columns(pixel_columns(frame));
  const double last = static_cast<double>(columns.size() - 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PlotLine& l = lines[i];
    const double offset = std::clamp(std::floor(frame.x(l.wavelength_nm) - frame.left), 0.0, last);
    DensityColumn& col = columns[static_cast<std::size_t>(offset)];
    if (col.lines == 0 || stronger(l, lines[col.strongest])) col.strongest = i;
    ++col.lines;
  }
  return columns;
}

std::string density_marks(const std::vector<PlotLine>& lines, const std::vector<DensityColumn>& columns,
                          const PlotSpecies& species, const PlotFrame& counts) {
  const auto& groups = species.groups();
  std::vector<std::string> bars(groups.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].lines == 0) continue;
    const PlotLine& strongest = lines[columns[c].strongest];
    bars[species.group_of(strongest.ispx)] += density_bar(columns[c], c, strongest, counts);
  }
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return by_stroke(groups, order, [&](std::size_t g) {
    return bars[g].empty() ? std::string() : "<g stroke=\"" + groups[g].colour + "\">\n" + bars[g] + "</g>\n";
  });
}

std::string column_width_text(const PlotFrame& frame) {
  return width_text((frame.wavelength_hi - frame.wavelength_lo) / static_cast<double>(pixel_columns(frame)));
}

namespace {

// px from the frame's top edge to where a label's text starts; the leader bends over in it.
constexpr double kLabelLift = 8.0;

// The label of line `l` at `x`: its species and wavelength written upwards above the frame, and a
// dotted leader from the top of its stick (`to_stick`; else from the frame's top edge) up to the
// frame, bending over to the label where it stands beside its stick.
std::string line_label(const PlotLine& l, const PlotSpecies& species, const PlotFrame& frame, double x,
                       bool to_stick) {
  const SpeciesGroup& g = species.groups()[species.group_of(l.ispx)];
  const double stick = frame.x(l.wavelength_nm);
  const double top = to_stick ? frame.y(l.loggf) : frame.top;
  const double text_at = frame.top - kLabelLift;
  std::string s = "<polyline points=\"" + fixed(stick, 1) + "," + fixed(top, 1) + " " + fixed(stick, 1) + "," +
                  fixed(frame.top, 1) + " " + fixed(x, 1) + "," + fixed(text_at + 2.0, 1) + "\" stroke=\"" + g.colour +
                  "\" fill=\"none\" stroke-dasharray=\"1 2\" stroke-opacity=\"0.8\"/>\n";
  // Written upwards from just above the frame; the glyphs sit left of the baseline, so the
  // baseline goes a little right of the label's place to centre the text on it.
  s += "<text transform=\"translate(" + fixed(x + 3.5, 1) + " " + fixed(text_at, 1) + ") rotate(-90)\" fill=\"" +
       (g.others ? std::string("#555555") : g.colour) + "\">" + xml_escape(species_name(l.ispx)) + " " +
       fixed(l.wavelength_nm, 3) + "</text>\n";
  return s;
}

}  // namespace

std::string line_labels(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame,
                        std::size_t max_labels, bool to_sticks) {
  std::string s;
  for (const LineLabelPlace& p : labelled_lines(lines, frame, max_labels)) {
    s += line_label(lines[p.line], species, frame, p.x, to_sticks);
  }
  return s;
}

}  // namespace linex::util
