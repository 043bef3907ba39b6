/*
 * Turns a list of spectral lines into one SVG string, built by appending from back to front.
 * render_stick_plot first derives the two data ranges, wraps each in a Scale that maps values to
 * page coordinates, then draws the window, the axes with steps from nice_ticks, the sticks and the
 * legend. Sticks and legend share one grouping by element and one colour table, so they agree.
 * Caller-supplied text goes through xml_escape before it enters the document.
 */
#include "linex-util/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "linex-util/number_text.h"
#include "linex-util/species.h"

namespace linex::util {

namespace {

// Page layout in SVG user units (px).
constexpr double kWidth = 960.0;
constexpr double kHeight = 540.0;
constexpr double kLeft = 80.0;
// The plot area spans x 80 to 790 and y 50 to 470; the 170 units on the right hold the legend.
constexpr double kRight = kWidth - 170.0;
constexpr double kTop = 50.0;
constexpr double kBottom = kHeight - 70.0;
constexpr double kTickLength = 5.0;

constexpr std::array<const char*, 20> kPalette = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
    "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939", "#8c6d31", "#843c39",
    "#7b4173", "#3182bd", "#e6550d", "#31a354", "#756bb1", "#636363"};

// Colour number i: the palette, then hues spread by the golden angle.
std::string colour(std::size_t i) {
  if (i < kPalette.size()) return kPalette[i];
  // Past the palette the hue is a position from 0 to 6 around the colour wheel. For i = 20,
  // 2750.16 degrees wraps to 230.16, giving hue 3.836 and x 0.164; case 3 then yields "#2841be".
  const double hue = std::fmod(static_cast<double>(i) * 137.508, 360.0) / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = 1; g = x; break;
    case 1: r = x; g = 1; break;
    case 2: g = 1; b = x; break;
    case 3: g = x; b = 1; break;
    case 4: r = x; b = 1; break;
    default: r = 1; b = x; break;
  }
  // Maps 0..1 to 40..190, so each channel takes exactly two hex digits and the text with its
  // terminator fills the 8 bytes of buf.
  const auto channel = [](double v) { return static_cast<int>(std::lround(40.0 + v * 150.0)); };
  std::array<char, 8> buf{};
  std::snprintf(buf.data(), buf.size(), "#%02x%02x%02x", channel(r), channel(g), channel(b));
  return buf.data();
}

std::string num(double v) { return fixed(v, 2); }

struct Range {
  double lo = 0.0;
  double hi = 1.0;
};

class Scale {
 public:
  Scale(Range r, double from, double to) : r_(r), from_(from), to_(to) {}
  // Linear map of lo to from_ and hi to to_. It divides by hi - lo, so the range must not be
  // empty; both range functions below widen theirs for that reason.
  double operator()(double v) const { return from_ + (v - r_.lo) / (r_.hi - r_.lo) * (to_ - from_); }

 private:
  Range r_;
  double from_, to_;
};

Range wavelength_range(const PlotInput& in) {
  double lo = INFINITY, hi = -INFINITY;
  for (const PlotLine& l : in.lines) {
    lo = std::min(lo, l.wavelength_nm);
    hi = std::max(hi, l.wavelength_nm);
  }
  if (in.window) {
    lo = std::min(lo, std::min(in.window->begin_nm, in.window->end_nm));
    hi = std::max(hi, std::max(in.window->begin_nm, in.window->end_nm));
  }
  // With neither lines nor window, lo is still above hi and a placeholder range is used. Otherwise
  // 2% is added on each side, so 500 to 510 becomes 499.8 to 510.2; a single wavelength gets 0.5
  // on each side instead.
  if (!(lo <= hi)) return {0.0, 1.0};
  const double pad = hi > lo ? (hi - lo) * 0.02 : 0.5;
  return {lo - pad, hi + pad};
}

// Widens to whole numbers: values from -2.3 to 0.1 give the range -3 to 1.
Range loggf_range(const PlotInput& in) {
  if (in.lines.empty()) return {-5.0, 1.0};
  double lo = INFINITY, hi = -INFINITY;
  for (const PlotLine& l : in.lines) {
    lo = std::min(lo, l.loggf);
    hi = std::max(hi, l.loggf);
  }
  // The lowest stick keeps some height above the axis.
  return {std::floor(lo - 0.5), std::max(std::ceil(hi + 0.25), std::floor(lo - 0.5) + 1.0)};
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `t` that XML 1.0 allows (no
// surrogates, no U+FFFE or U+FFFF, no overlong forms), or 0.
std::size_t valid_utf8_length(std::string_view t) {
  // b(0) is read unchecked, so t must not be empty; cont checks the bound itself, which makes a
  // sequence cut off by the end of the text return 0.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // Lead bytes C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so
  // they fall through to 0 along with stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!cont(i)) return 0;
    cp = (cp << 6) | (b(i) & 0x3Fu);
  }
  // Indexed by sequence length: the smallest code point that needs n bytes. E0 80 80 decodes to 0,
  // below 0x800, and is rejected as overlong.
  static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
    return 0;
  }
  return n;
}

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = valid_utf8_length(text.substr(i));
      if (n == 0) {
        // Only one byte is skipped, so decoding resumes at the very next one: E2 followed by 'A'
        // gives U+FFFD and then 'A', while a cut-off E2 80 gives two replacements.
        out += kReplacementCharacter;
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab and line ends cannot appear in XML 1.0 at all.
        out += u < 0x20 && c != '\t' && c != '\n' && c != '\r' ? kReplacementCharacter : std::string(1, c);
    }
    ++i;
  }
  return out;
}

Ticks nice_ticks(double lo, double hi, int target) {
  Ticks t;
  // The negated comparison also catches NaN. Returning no ticks here keeps the logarithm and the
  // division below defined.
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || target < 1) return t;
  const double rough = (hi - lo) / target;
  // Splits the rough step into a power of ten and a factor f, then rounds f to 1, 2, 5 or 10. For
  // 0 to 1 with target 6, rough is 0.167, f is 1.67 and the step 0.2, which needs one decimal.
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double f = rough / magnitude;
  const double step = (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * magnitude;
  t.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // The small tolerances here and in the loop keep a tick that falls on lo or hi when rounding
  // puts the quotient just past it. Each value is i * step rather than a running sum, so errors do
  // not build up.
  const double first = std::ceil(lo / step - 1e-9);
  for (double i = first; i * step <= hi + step * 1e-9; i += 1.0) {
    const double v = i * step;
    t.values.push_back(v == 0.0 ? 0.0 : v);  // no "-0" label
  }
  return t;
}

std::string render_stick_plot(const PlotInput& in) {
  const Range xr = wavelength_range(in);
  const Range yr = loggf_range(in);
  const Scale x(xr, kLeft, kRight);
  // SVG y grows downwards, so the low end of the range maps to kBottom and the high end to kTop.
  const Scale y(yr, kBottom, kTop);

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
       "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<title>" + xml_escape(in.title) + "</title>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"15\">" +
       xml_escape(in.title) + "</text>\n";

  // The run's window under everything else.
  if (in.window) {
    // The window's ends may come in either order; sorting them keeps the rectangle's width from
    // going negative. wavelength_range has already included them, so both fall inside the plot
    // area.
    const double a = x(std::min(in.window->begin_nm, in.window->end_nm));
    const double b = x(std::max(in.window->begin_nm, in.window->end_nm));
    s += "<g id=\"window\">\n";
    s += "<rect x=\"" + num(a) + "\" y=\"" + num(kTop) + "\" width=\"" + num(b - a) + "\" height=\"" +
         num(kBottom - kTop) + "\" fill=\"#eef2f8\"/>\n";
    for (const double v : {a, b}) {
      s += "<line x1=\"" + num(v) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(v) + "\" y2=\"" + num(kBottom) +
           "\" stroke=\"#5a6b85\" stroke-dasharray=\"4 3\"/>\n";
    }
    s += "<text x=\"" + num((a + b) / 2) + "\" y=\"" + num(kTop - 6) +
         "\" text-anchor=\"middle\" fill=\"#3d4a5e\">run window " +
         xml_escape(shortest(in.window->begin_nm) + "\xE2\x80\x93" + shortest(in.window->end_nm)) +
         " nm</text>\n";
    s += "</g>\n";
  }

  // Grid, ticks and tick labels.
  s += "<g id=\"axes\" stroke=\"black\">\n";
  const Ticks xt = nice_ticks(xr.lo, xr.hi, 8);
  for (const double v : xt.values) {
    const double px = x(v);
    s += "<line x1=\"" + num(px) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(px) + "\" y2=\"" + num(kBottom) +
         "\" stroke=\"#e4e4e4\"/>\n";
    s += "<line x1=\"" + num(px) + "\" y1=\"" + num(kBottom) + "\" x2=\"" + num(px) + "\" y2=\"" +
         num(kBottom + kTickLength) + "\"/>\n";
    // stroke="none" overrides the black stroke inherited from the group, which would otherwise
    // outline the glyphs.
    s += "<text x=\"" + num(px) + "\" y=\"" + num(kBottom + 20) + "\" text-anchor=\"middle\" stroke=\"none\">" +
         fixed(v, xt.decimals) + "</text>\n";
  }
  const Ticks yt = nice_ticks(yr.lo, yr.hi, 6);
  for (const double v : yt.values) {
    const double py = y(v);
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(py) + "\" x2=\"" + num(kRight) + "\" y2=\"" + num(py) +
         "\" stroke=\"#e4e4e4\"/>\n";
    s += "<line x1=\"" + num(kLeft - kTickLength) + "\" y1=\"" + num(py) + "\" x2=\"" + num(kLeft) + "\" y2=\"" +
         num(py) + "\"/>\n";
    s += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(py + 4) + "\" text-anchor=\"end\" stroke=\"none\">" +
         fixed(v, yt.decimals) + "</text>\n";
  }
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(kRight - kLeft) + "\" height=\"" +
       num(kBottom - kTop) + "\" fill=\"none\"/>\n";
  s += "</g>\n";
  s += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"" + num(kHeight - 25) + "\" text-anchor=\"middle\">" +
       xml_escape(in.wavelength_label) + "</text>\n";
  s += "<text transform=\"translate(24 " + num((kTop + kBottom) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">log gf</text>\n";

  // One path of sticks per element, in order of Z; the legend lists them in the same order.
  // Colours go by line count, so the most common elements get the most distinct colours.
  std::map<std::int32_t, std::vector<const PlotLine*>> by_element;
  // The pointers refer into in.lines, which stays unchanged for the whole call.
  for (const PlotLine& l : in.lines) by_element[l.element].push_back(&l);
  std::vector<std::pair<std::size_t, std::int32_t>> ranking;  // (count, Z)
  for (const auto& [z, lines] : by_element) ranking.emplace_back(lines.size(), z);
  // ranking starts in order of Z, and the stable sort keeps that order for equal counts. With 5
  // lines for Z 24, 5 for Z 26 and 9 for Z 28, colours 0, 1 and 2 go to 28, 24 and 26.
  std::stable_sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::map<std::int32_t, std::string> colour_of;
  for (std::size_t i = 0; i < ranking.size(); ++i) colour_of[ranking[i].second] = colour(i);

  s += "<g id=\"lines\" stroke-width=\"1\" fill=\"none\">\n";
  for (const auto& [z, lines] : by_element) {
    s += "<path stroke=\"" + colour_of[z] + "\" d=\"";
    for (const PlotLine* l : lines) {
      // M moves to the foot of the stick on the axis and V draws straight up to its log gf, so one
      // path holds many separate sticks.
      s += "M" + num(x(l->wavelength_nm)) + " " + num(kBottom) + "V" + num(y(l->loggf));
    }
    s += "\"/>\n";
  }
  s += "</g>\n";

  s += "<g id=\"legend\">\n";
  // Rows are 18 units apart until the 400 available run short: 22 elements still fit, while 40 are
  // squeezed to 10 units each.
  const double row_height =
      by_element.empty() ? 18.0 : std::min(18.0, (kBottom - kTop - 20.0) / static_cast<double>(by_element.size()));
  double ly = kTop + 10.0;
  for (const auto& [z, lines] : by_element) {
    s += "<rect x=\"" + num(kRight + 20) + "\" y=\"" + num(ly - 9) + "\" width=\"14\" height=\"10\" fill=\"" +
         colour_of[z] + "\"/>\n";
    s += "<text x=\"" + num(kRight + 40) + "\" y=\"" + num(ly) + "\">" + xml_escape(element_symbol(z)) + " (" +
         std::to_string(lines.size()) + ")</text>\n";
    ly += row_height;
  }
  if (by_element.empty()) {
    s += "<text x=\"" + num(kRight + 20) + "\" y=\"" + num(ly) + "\">no lines</text>\n";
  }
  if (in.lines_not_drawn > 0) {
    s += "<text x=\"" + num(kRight + 20) + "\" y=\"" + num(kBottom) + "\" font-size=\"10\">" +
         std::to_string(in.lines_not_drawn) + " not drawn (log gf not finite)</text>\n";
  }
  s += "</g>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace linex::util
