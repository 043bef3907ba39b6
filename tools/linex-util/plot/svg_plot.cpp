#include "linex-util/plot/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "linex-util/common/number_text.h"
#include "linex-util/plot/plot_axis.h"
#include "linex-util/plot/plot_species.h"
#include "linex-util/plot/stick_marks.h"
#include "linex-util/plot/svg_text.h"

namespace linex::util {

Ticks nice_ticks(double lo, double hi, int target) {
  Ticks t;
  if (!(hi > lo) || !std::isfinite(hi - lo) || target < 1) return t;
  const double rough = (hi - lo) / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double f = rough / magnitude;
  const double step = (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * magnitude;
  // Ticks so far from zero in steps that a double cannot count them one by one (a range far
  // narrower than its distance from zero) cannot be told apart either: none.
  constexpr double kCountable = 1e15;
  if (!(std::fabs(lo / step) < kCountable && std::fabs(hi / step) < kCountable)) return t;
  t.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double first = std::ceil(lo / step - 1e-9);
  for (double i = first; i * step <= hi + step * 1e-9; i += 1.0) {
    const double v = i * step;
    t.values.push_back(v == 0.0 ? 0.0 : v);  // no "-0" label
  }
  return t;
}

namespace {

// Page layout in SVG user units (px at the natural size; the document scales with its window).
constexpr double kWidth = 1200.0;
constexpr double kHeight = 660.0;
constexpr double kLeft = 78.0;
constexpr double kRight = 966.0;
constexpr double kTop = 160.0;     // the frame; the band above it holds the line labels
constexpr double kBottom = 580.0;
constexpr double kTickLength = 5.0;
constexpr std::size_t kMaxLabels = 14;

constexpr double kLegendLeft = kRight + 14.0;
constexpr double kLegendFirstRow = kTop + 30.0;
constexpr double kLegendRowHeight = 15.0;
constexpr double kLegendColumnWidth = 110.0;

std::string num(double v) { return fixed(v, 2); }

struct Range {
  double lo = 0.0;
  double hi = 1.0;
};

Range loggf_range(const std::vector<PlotLine>& lines) {
  if (lines.empty()) return {-5.0, 1.0};
  double lo = INFINITY, hi = -INFINITY;
  for (const PlotLine& l : lines) {
    lo = std::min(lo, l.loggf);
    hi = std::max(hi, l.loggf);
  }
  // The lowest stick keeps some height above the axis.
  return {std::floor(lo - 0.5), std::max(std::ceil(hi + 0.25), std::floor(lo - 0.5) + 1.0)};
}

// Four decimals tell window edges 0.1 pm apart, far finer than the plot draws them.
std::string en_dash_range(double a, double b) { return rounded(a, 4) + "\xE2\x80\x93" + rounded(b, 4); }

// What the subtitle says, of the plot and its input.
struct SubtitleFacts {
  std::size_t records = 0;          // the title's count: every record of the file
  bool title_counts = false;        // the title gives that count
  bool density = false;
  std::string column_width;         // a density's column, "24.8 pm"
  bool pointer_hints = false;
};

// How many lines the plot draws (unless the title said that number already), how it draws a
// crowded window, the lines outside its axis, and (with pointer hints) how to read a mark's
// values. "" when there is nothing to say.
std::string subtitle(const AxisLines& axis, const SubtitleFacts& f) {
  const std::string outside = outside_caption(axis);
  const std::string on_axis = outside.empty() ? "" : " on the axis";
  const std::size_t n = axis.drawn.size();
  std::vector<std::string> parts;
  if (n == 0) {
    parts.push_back("no lines" + on_axis);
  } else if (!f.title_counts || n != f.records) {
    parts.push_back(counted(n, "line") + on_axis);
  }
  if (f.density) {
    const std::string how = "drawn as a density: the number of lines in each column of " + f.column_width +
                            ", coloured by its strongest line's species";
    if (parts.empty()) {
      parts.push_back(how);
    } else {
      parts.back() += " " + how;
    }
  }
  if (!outside.empty()) parts.push_back(outside + ", marked by an arrow at the edge");
  if (n > 0 && f.pointer_hints) {
    parts.push_back(f.density ? "point at a column to see its strongest line"
                              : "point at a line to see its species, wavelength and log gf");
  }
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "; ") + p;
  return s;
}

std::string window_caption(const PlotWindow& w) {
  const double a = std::min(w.begin_nm, w.end_nm);
  const double b = std::max(w.begin_nm, w.end_nm);
  const std::string taken = en_dash_range(w.taken_lo_nm, w.taken_hi_nm) + " nm";
  return "shaded: run window " + en_dash_range(a, b) + " nm; lighter: the lines linex takes, " +
         (w.air ? taken + " in air (1 nm beyond each end in vacuum wavelengths)" : taken + " (1 nm beyond each end)");
}

std::string window_shading(const PlotWindow& w, const PlotFrame& f) {
  const double lo = std::min(w.begin_nm, w.end_nm);
  const double hi = std::max(w.begin_nm, w.end_nm);
  const auto rect = [&](double from_nm, double to_nm, const char* fill) {
    const double a = std::max(f.left, f.x(from_nm));
    const double b = std::min(f.right, f.x(to_nm));
    return "<rect x=\"" + num(a) + "\" y=\"" + num(f.top) + "\" width=\"" + num(std::max(0.0, b - a)) +
           "\" height=\"" + num(f.bottom - f.top) + "\" fill=\"" + fill + "\"/>\n";
  };
  return "<g id=\"window\">\n" + rect(w.taken_lo_nm, w.taken_hi_nm, "#f2f4f9") + rect(lo, hi, "#e6edf8") + "</g>\n";
}

std::string window_edges(const PlotWindow& w, const PlotFrame& f) {
  std::string s = "<g id=\"window-edges\" stroke=\"#34445e\" stroke-width=\"1.25\" stroke-dasharray=\"6 4\">\n";
  for (const double nm : {w.begin_nm, w.end_nm}) {
    const double x = f.x(nm);
    if (x < f.left || x > f.right) continue;  // a range given that leaves the edge out
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(x) + "\" y2=\"" + num(f.bottom) + "\"/>\n";
  }
  return s + "</g>\n";
}

std::string grid_and_axes(const PlotFrame& f, const std::string& wavelength_label, const std::string& vertical_label,
                          bool whole_numbers) {
  std::string s = "<g id=\"axes\" stroke=\"black\">\n";
  const Ticks xt = nice_ticks(f.wavelength_lo, f.wavelength_hi, 10);
  for (const double v : xt.values) {
    const double px = f.x(v);
    s += "<line x1=\"" + num(px) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(px) + "\" y2=\"" + num(f.bottom) +
         "\" stroke=\"#d4d4d4\" stroke-width=\"0.75\"/>\n";
    s += "<line x1=\"" + num(px) + "\" y1=\"" + num(f.bottom) + "\" x2=\"" + num(px) + "\" y2=\"" +
         num(f.bottom + kTickLength) + "\"/>\n";
    s += "<text x=\"" + num(px) + "\" y=\"" + num(f.bottom + 20) + "\" text-anchor=\"middle\" stroke=\"none\">" +
         fixed(v, xt.decimals) + "</text>\n";
  }
  const Ticks yt = nice_ticks(f.loggf_lo, f.loggf_hi, 6);
  for (const double v : yt.values) {
    if (whole_numbers && v != std::floor(v)) continue;  // no half a line per column
    const double py = f.y(v);
    s += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(py) + "\" x2=\"" + num(f.right) + "\" y2=\"" + num(py) +
         "\" stroke=\"#d4d4d4\" stroke-width=\"0.75\"/>\n";
    s += "<line x1=\"" + num(f.left - kTickLength) + "\" y1=\"" + num(py) + "\" x2=\"" + num(f.left) + "\" y2=\"" +
         num(py) + "\"/>\n";
    s += "<text x=\"" + num(f.left - 8) + "\" y=\"" + num(py + 4) + "\" text-anchor=\"end\" stroke=\"none\">" +
         fixed(v, yt.decimals) + "</text>\n";
  }
  s += "<rect x=\"" + num(f.left) + "\" y=\"" + num(f.top) + "\" width=\"" + num(f.right - f.left) + "\" height=\"" +
       num(f.bottom - f.top) + "\" fill=\"none\"/>\n";
  s += "</g>\n";
  s += "<text x=\"" + num((f.left + f.right) / 2) + "\" y=\"" + num(f.bottom + 44) +
       "\" text-anchor=\"middle\" font-size=\"13\">" + xml_escape(wavelength_label) + "</text>\n";
  s += "<text transform=\"translate(30 " + num((f.top + f.bottom) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + xml_escape(vertical_label) + "</text>\n";
  return s;
}

// The legend: one column of species while they fit, then two; beyond that the species with the
// fewest lines are grouped as "N more species" (PlotSpecies) on a last row of their own.
struct LegendLayout {
  std::size_t rows = 0;         // rows of species entries in each column
  std::size_t columns = 1;
  std::size_t capacity = 0;     // entries, the "more species" one included
};

LegendLayout legend_layout(const std::vector<PlotLine>& lines) {
  const auto rows = static_cast<std::size_t>((kBottom - kLegendFirstRow) / kLegendRowHeight) + 1;
  std::vector<std::int32_t> ispx;
  ispx.reserve(lines.size());
  for (const PlotLine& p : lines) ispx.push_back(p.ispx);
  std::sort(ispx.begin(), ispx.end());
  const auto species = static_cast<std::size_t>(std::unique(ispx.begin(), ispx.end()) - ispx.begin());
  if (species <= rows) return {rows, 1, rows};
  if (species <= 2 * rows) return {rows, 2, 2 * rows};
  return {rows - 1, 2, 2 * (rows - 1) + 1};
}

std::string legend_entries(const PlotSpecies& species, const LegendLayout& layout, bool no_lines) {
  std::string s = "<g id=\"legend\" font-size=\"11\">\n";
  s += "<text x=\"" + num(kLegendLeft) + "\" y=\"" + num(kTop + 10) + "\" font-size=\"12\">species (lines)</text>\n";
  if (no_lines) s += "<text x=\"" + num(kLegendLeft) + "\" y=\"" + num(kLegendFirstRow) + "\">no lines</text>\n";
  const auto& groups = species.groups();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const SpeciesGroup& g = groups[i];
    // The others' entry takes the row below both columns.
    const std::size_t column = g.others ? 0 : i / layout.rows;
    const std::size_t row = g.others ? layout.rows : i % layout.rows;
    const double x = kLegendLeft + static_cast<double>(column) * kLegendColumnWidth;
    const double y = kLegendFirstRow + static_cast<double>(row) * kLegendRowHeight;
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(x + 20) + "\" y2=\"" + num(y - 4) +
         "\" stroke=\"" + g.colour + "\" stroke-width=\"2\"" +
         (g.stroke == 0 ? std::string() : " stroke-dasharray=\"" + std::string(stroke_dasharray(g.stroke)) + "\"") +
         "/>\n";
    s += "<text x=\"" + num(x + 25) + "\" y=\"" + num(y) + "\">" + xml_escape(g.name) + " (" + std::to_string(g.lines) +
         ")</text>\n";
  }
  return s + "</g>\n";
}

// The frame on the page, spanning the axis's wavelengths and the log gf of the lines on it.
PlotFrame page_frame(const AxisLines& axis) {
  PlotFrame frame;
  frame.left = kLeft;
  frame.right = kRight;
  frame.top = kTop;
  frame.bottom = kBottom;
  const Range yr = loggf_range(axis.drawn);
  frame.wavelength_lo = axis.lo_nm;
  frame.wavelength_hi = axis.hi_nm;
  frame.loggf_lo = yr.lo;
  frame.loggf_hi = yr.hi;
  return frame;
}

// How the lines are drawn: as sticks on the page's frame, or for a crowded window as a density,
// whose frame counts lines per column upwards from 0 to a little above the fullest column.
struct Marks {
  bool density = false;
  std::vector<DensityColumn> columns;  // a density's
  PlotFrame frame;                     // the marks' frame: log gf upwards, or lines per column
  std::string column_width;            // a density's column, "24.8 pm"
};

Marks marks_of(const std::vector<PlotLine>& lines, const PlotFrame& frame) {
  Marks m;
  m.frame = frame;
  m.density = crowded(lines.size(), frame);
  if (!m.density) return m;
  m.columns = density_columns(lines, frame);
  std::size_t most = 1;
  for (const DensityColumn& c : m.columns) most = std::max(most, c.lines);
  m.frame.loggf_lo = 0.0;
  m.frame.loggf_hi = static_cast<double>(most) * 1.08;
  m.column_width = column_width_text(frame);
  return m;
}

// The document up to the frame: its page, and above the frame the title, the subtitle `sub`
// (none when it is "") and the run window's caption.
std::string document_start(const std::string& title, const std::string& sub, const std::optional<PlotWindow>& window) {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The width follows the window the document is shown in; the height keeps the proportions.
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<title>" + xml_escape(title) + "</title>\n";
  s += "<rect width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) + "\" fill=\"white\"/>\n";
  if (!title.empty()) {
    s += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"26\" text-anchor=\"middle\" font-size=\"16\">" +
         xml_escape(title) + "</text>\n";
  }
  if (!sub.empty()) {
    s += "<text id=\"subtitle\" x=\"" + num((kLeft + kRight) / 2) +
         "\" y=\"46\" text-anchor=\"middle\" fill=\"#444444\">" + xml_escape(sub) + "</text>\n";
  }
  if (window) {
    // Under the subtitle, or in its place when there is none.
    s += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"" + (sub.empty() ? "46" : "64") +
         "\" text-anchor=\"middle\" fill=\"#444444\">" +
         xml_escape(window_caption(*window)) + "</text>\n";
  }
  return s;
}

// The lines' marks, with the stroke styles' masks they are drawn through.
std::string line_marks(const std::vector<PlotLine>& lines, const PlotSpecies& species, const PlotFrame& frame,
                       const Marks& marks) {
  std::string s = "<defs>\n" + stroke_masks(frame) + "</defs>\n";
  // A density's bars stand one per pixel column; crisp edges keep them apart and quick to draw.
  s += std::string("<g id=\"lines\" stroke-width=\"1\" fill=\"none\"") +
       (marks.density ? " shape-rendering=\"crispEdges\">\n" + density_marks(lines, marks.columns, species, marks.frame)
                      : ">\n" + stick_marks(lines, species, frame)) +
       "</g>\n";
  return s;
}

}  // namespace

StickPlot render_stick_plot(PlotInput in) {
  const AxisLines axis = split_by_axis(std::move(in.lines), in.window, in.axis);
  const std::vector<PlotLine>& lines = axis.drawn;
  const PlotFrame frame = page_frame(axis);
  const LegendLayout legend = legend_layout(lines);
  const PlotSpecies species(lines, legend.capacity);
  const Marks marks = marks_of(lines, frame);
  const SubtitleFacts facts{lines.size() + axis.below.size() + axis.above.size() + in.lines_not_drawn,
                            in.title_counts_lines, marks.density, marks.column_width, in.pointer_hints};
  std::string s = document_start(in.title, subtitle(axis, facts), in.window);

  // The run's window and its margins under everything else; the grid over them; the window's
  // edges over the grid, so the grid never hides them.
  if (in.window) s += window_shading(*in.window, frame);
  const std::string vertical_label = marks.density ? "lines per column of " + marks.column_width : "log gf";
  s += grid_and_axes(marks.frame, in.wavelength_label, vertical_label, marks.density);
  if (in.window) s += window_edges(*in.window, frame);

  s += line_marks(lines, species, frame, marks);
  // The arrows' height is the strength of the lines beyond the edge on the log gf scale of the
  // lines on the axis, in a density too.
  s += outside_arrows(axis, frame);
  s += "<g id=\"labels\" font-size=\"10\">\n" + line_labels(lines, species, frame, kMaxLabels, !marks.density) +
       "</g>\n";
  s += legend_entries(species, legend, lines.empty());
  if (in.lines_not_drawn > 0) {
    s += "<text x=\"" + num(kLeft) + "\" y=\"" + num(kHeight - 8) + "\" font-size=\"11\" fill=\"#444444\">" +
         counted(in.lines_not_drawn, "line") + " not drawn (log gf or wavelength not finite)</text>\n";
  }
  s += "</svg>\n";
  return {std::move(s), lines.size(), axis.below.size() + axis.above.size(), marks.density};
}

}  // namespace linex::util
