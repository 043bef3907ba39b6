// linex-util plot: the SVG of a run's full line file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "support/run_dir.h"
#include "support/text_search.h"

namespace linex::testing {
namespace {

// A rough well-formedness check for when xmllint is missing: tags nest and close, attribute
// values are quoted, and every & starts an entity reference.
std::string rough_xml_problem(const std::string& s) {
  std::vector<std::string> open;
  std::size_t roots = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      const std::size_t semi = s.find(';', i);
      const std::string ref = semi == std::string::npos ? "" : s.substr(i, semi - i + 1);
      if (ref != "&amp;" && ref != "&lt;" && ref != "&gt;" && ref != "&quot;" && ref != "&apos;") {
        return "bad entity at " + std::to_string(i);
      }
      continue;
    }
    if (s[i] == '>') return "stray > at " + std::to_string(i);
    if (s[i] != '<') continue;
    if (s.compare(i, 2, "<?") == 0) {
      i = s.find("?>", i);
      if (i == std::string::npos) return "unclosed <?";
      ++i;
      continue;
    }
    const bool closing = s.compare(i, 2, "</") == 0;
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t name_start = j;
    while (j < s.size() && s[j] != ' ' && s[j] != '>' && s[j] != '/' && s[j] != '\n') ++j;
    const std::string name = s.substr(name_start, j - name_start);
    if (name.empty()) return "empty tag name at " + std::to_string(i);
    bool self_closing = false;
    while (j < s.size() && s[j] != '>') {
      if (s[j] == '"') {
        const std::size_t end = s.find('"', j + 1);
        if (end == std::string::npos) return "unclosed attribute value";
        if (s.substr(j + 1, end - j - 1).find('<') != std::string::npos) return "< in attribute value";
        j = end;
      }
      self_closing = s[j] == '/';
      ++j;
    }
    if (j >= s.size()) return "unclosed tag " + name;
    if (closing) {
      if (open.empty() || open.back() != name) return "mismatched </" + name + ">";
      open.pop_back();
    } else if (!self_closing) {
      if (open.empty()) ++roots;
      open.push_back(name);
    }
    i = j;
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  if (roots != 1) return "not exactly one root element";
  return "";
}

void expect_well_formed_xml(const RunDir& dir, const std::string& name) {
  const std::string text = text_of(dir.read(name));
  EXPECT_EQ(rough_xml_problem(text), "") << name;
  if (::access("/usr/bin/xmllint", X_OK) == 0) {
    RunOptions o;
    o.program = "/usr/bin/xmllint";
    o.args = {"--noout", name};
    const RunResult r = dir.run(o);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

constexpr const char* kLines =
    "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n"
    "380,26.00,-1,0,0,0,0\n"
    "401.5,26.00,-1.5,1000,1e8,1e-5,1e-7\n"
    "402.5,26.00,-3.2,2000,1e8,1e-5,1e-7\n"
    "404.5,26.01,-0.5,3000,1e8,1e-5,1e-7\n"
    "406.5,20.01,0.2,0,1e8,1e-5,1e-7\n"
    "430,26.00,-1,0,0,0,0\n";

// A run directory for 400..410 nm with the lines above converted.
void make_run(const RunDir& dir, bool vacuum) {
  dir.write_text("lines.csv", kLines);
  std::vector<std::string> init = {"init", ".", "--wlbeg", "400", "--wlend", "410", "--resolution", "500000"};
  if (vacuum) init.push_back("--vacuum");
  ASSERT_EQ(util(dir, init).exit_status, 0);
  ASSERT_EQ(util(dir, {"pack", "lines.csv", "fort.11"}).exit_status, 0);
  ASSERT_EQ(dir.run().exit_status, 0);
}

// Lines per species in a full line file, as the legend should count them.
std::map<std::int32_t, std::size_t> lines_per_ispx(const Bytes& full_file) {
  std::map<std::int32_t, std::size_t> n;
  for (const Bytes& r : records_of(full_file)) ++n[FullLineArea::decode(r.data()).ispx];
  return n;
}

// The colour of the legend entry whose text starts with `name` ("Fe I (").
std::string legend_colour(const std::string& svg, const std::string& name) {
  const std::string legend = between(svg, "<g id=\"legend\"", "</svg>");
  const std::size_t text = legend.find(">" + name);
  const std::size_t stroke = legend.rfind("stroke=\"#", text);
  if (text == std::string::npos || stroke == std::string::npos) return "(no entry " + name + ")";
  return legend.substr(stroke + 8, 7);
}

struct FullLine {
  double wavelength_nm;
  float loggf;
  std::int32_t ispx;
};

// A full line file of `lines`, as a vacuum run writes them (output wavelength = vacuum).
Bytes full_file(const std::vector<FullLine>& lines) {
  Bytes out;
  FullLineArea area;
  area.prepare();
  for (const FullLine& f : lines) {
    FullLineArea::Line l;
    l.wlout = l.wlvacd = f.wavelength_nm;
    l.loggf = f.loggf;
    l.ispx = f.ispx;
    area.set_line(l);
    const Bytes r = framed(Bytes(area.bytes(), area.bytes() + FullLineArea::kSize));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(UtilPlotTest, StickSpectrumOfARunWithItsWindow) {
  for (const bool vacuum : {false, true}) {
    SCOPED_TRACE(vacuum ? "vacuum" : "air");
    RunDir dir;
    make_run(dir, vacuum);
    const RunResult r = util(dir, {"plot", "fort.14", "-o", "spectrum.svg"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("wrote spectrum.svg: ", 0), 0u) << r.out;
    expect_well_formed_xml(dir, "spectrum.svg");
    const std::string svg = text_of(dir.read("spectrum.svg"));
    EXPECT_EQ(count_of(svg, "run window 400\xE2\x80\x93" "410 nm"), 1u);
    EXPECT_EQ(count_of(svg, vacuum ? ">wavelength in vacuum (nm)<" : ">wavelength in air (nm)<"), 1u);
    EXPECT_EQ(count_of(svg, ">log gf<"), 1u);
    EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
    EXPECT_NE(svg.find("width=\"100%\""), std::string::npos);
    // The legend names element and stage.
    const auto per_species = lines_per_ispx(dir.read("fort.14"));
    ASSERT_EQ(per_species.size(), 3u);
    EXPECT_EQ(count_of(svg, ">Fe I (" + std::to_string(per_species.at(151)) + ")<"), 1u);
    EXPECT_EQ(count_of(svg, ">Fe II (" + std::to_string(per_species.at(152)) + ")<"), 1u);
    EXPECT_EQ(count_of(svg, ">Ca II (" + std::to_string(per_species.at(116)) + ")<"), 1u);
    // Every converted line is one stick, a move to the axis and a vertical line up, with a title
    // that identifies it.
    std::size_t sticks = 0;
    for (const auto& [ispx, n] : per_species) sticks += n;
    const std::string lines_group = between(svg, "<g id=\"lines\"", "<g id=\"labels\"");
    EXPECT_EQ(count_of(lines_group, "M"), sticks);
    EXPECT_EQ(count_of(lines_group, "V"), sticks);
    EXPECT_EQ(count_of(lines_group, "<title>"), sticks);
    EXPECT_EQ(count_of(lines_group, vacuum ? "<title>Ca II 406.5000 nm, log gf 0.200</title>"
                                           : "<title>Ca II 406.3853 nm, log gf 0.200</title>"),
              1u);
    // The strongest line is labelled above the frame.
    EXPECT_EQ(count_of(between(svg, "<g id=\"labels\"", "<g id=\"legend\""),
                       vacuum ? ">Ca II 406.500<" : ">Ca II 406.385<"),
              1u);
  }
}

// An element keeps its colour whatever else the plot holds; its stages share it and differ by
// the stroke; different elements differ.
// The lighter band is where linex really takes lines: lines packed 0.01 nm apart through the
// window and far beyond it, run through linex, and the first and last lines it wrote lie inside
// the band the caption gives, each within a line spacing of its edge. In air the band is the
// vacuum one converted, about 0.14 nm lower at 400 nm than 1 nm beyond each end.
TEST(UtilPlotTest, TheLighterBandIsWhereLinexTakesLines) {
  for (const bool vacuum : {false, true}) {
    SCOPED_TRACE(vacuum ? "vacuum" : "air");
    RunDir dir;
    HeaderSpec header_spec;  // the window 400..410 nm
    header_spec.ifvac = vacuum ? 1 : 0;
    std::vector<PackedLine> lines;
    for (int i = 0; i < 1800; ++i) lines.push_back(line_at(iwl_of(396.0 + 0.01 * i)));
    dir.make_run(header_spec, lines);
    ASSERT_EQ(dir.run().exit_status, 0);
    ASSERT_EQ(util(dir, {"plot", "fort.14", "-o", "spectrum.svg"}).exit_status, 0);
    const std::string svg = text_of(dir.read("spectrum.svg"));
    const std::string caption = "lighter: the lines linex takes, ";
    const std::size_t at = svg.find(caption);
    ASSERT_NE(at, std::string::npos) << svg.substr(0, 2000);
    const double lo = std::stod(svg.substr(at + caption.size()));
    const double hi = std::stod(svg.substr(svg.find("\xE2\x80\x93", at) + 3));
    const std::vector<Bytes> written = records_of(dir.read("fort.14"));
    ASSERT_GT(written.size(), 100u);
    const double first = FullLineArea::decode(written.front().data()).wlout;
    const double last = FullLineArea::decode(written.back().data()).wlout;
    constexpr double kRounding = 0.00005;  // the caption's four decimals
    EXPECT_GE(first, lo - kRounding);
    EXPECT_LT(first, lo + 0.0101);
    EXPECT_LE(last, hi + kRounding);
    EXPECT_GT(last, hi - 0.0101);
    EXPECT_NEAR(lo, vacuum ? 399.0 : 398.887, 0.001);
    EXPECT_NEAR(hi, vacuum ? 411.0 : 410.884, 0.001);
  }
}

TEST(UtilPlotTest, ElementColoursAreFixed) {
  RunDir dir;
  // Iron among many calcium lines, then a little iron beside sodium and titanium.
  std::vector<FullLine> first = {{500.0, -1.0f, 151}, {500.5, -2.0f, 152}};
  for (int i = 0; i < 30; ++i) first.push_back({501.0 + 0.1 * i, -1.5f, 115});
  dir.write("first.14", full_file(first));
  dir.write("second.14", full_file({{600.0, -1.0f, 61}, {600.5, -1.0f, 61}, {601.0, -3.0f, 151}, {602.0, 0.0f, 127}}));
  ASSERT_EQ(util(dir, {"plot", "first.14", "-o", "first.svg"}).exit_status, 0);
  ASSERT_EQ(util(dir, {"plot", "second.14", "-o", "second.svg"}).exit_status, 0);
  const std::string first_svg = text_of(dir.read("first.svg"));
  const std::string second_svg = text_of(dir.read("second.svg"));
  const std::string iron = legend_colour(first_svg, "Fe I (");
  EXPECT_EQ(legend_colour(second_svg, "Fe I ("), iron);
  EXPECT_EQ(legend_colour(first_svg, "Fe II ("), iron);
  const std::string legend = between(first_svg, "<g id=\"legend\"", "</svg>");
  const auto sample_of = [&](const std::string& name) {  // the legend's stroke sample before `name`
    const std::size_t text = legend.find(">" + name);
    return legend.substr(legend.rfind("<line", text), text - legend.rfind("<line", text));
  };
  EXPECT_EQ(sample_of("Fe I (").find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(sample_of("Fe II (").find("stroke-dasharray"), std::string::npos);
  const std::string others[] = {legend_colour(first_svg, "Ca I ("), legend_colour(second_svg, "Na I ("),
                                legend_colour(second_svg, "Ti I (")};
  for (const std::string& c : others) EXPECT_NE(c, iron);
  EXPECT_NE(others[0], others[1]);
  EXPECT_NE(others[1], others[2]);
}

// Lines of equal strength all along the axis (the run's band, 419.5..480.5 nm) are labelled all
// along it, not at one end; the window's edges read as people write them.
TEST(UtilPlotTest, LabelsSpreadAcrossEqualLinesAndTheWindowReadsPlainly) {
  std::vector<FullLine> lines;
  for (int i = 0; i < 400; ++i) lines.push_back({400.0 + 0.25 * i, 0.5f, 151});
  RunDir dir;
  dir.write("lines.14", full_file(lines));
  HeaderSpec header_spec;
  header_spec.ifvac = 1;
  header_spec.wlbeg = 420.49998234539;
  header_spec.wlend = 479.5000196716;
  dir.write("run.93", framed(header_payload(header_spec)));
  ASSERT_EQ(util(dir, {"plot", "lines.14", "-o", "plot.svg", "--header", "run.93"}).exit_status, 0);
  const std::string svg = text_of(dir.read("plot.svg"));
  EXPECT_EQ(count_of(svg, "run window 420.5\xE2\x80\x93" "479.5 nm"), 1u);
  const std::string labels = between(svg, "<g id=\"labels\"", "<g id=\"legend\"");
  std::vector<double> labelled;
  for (std::size_t at = labels.find(">Fe I "); at != std::string::npos; at = labels.find(">Fe I ", at + 1)) {
    labelled.push_back(std::stod(labels.substr(at + 6)));
  }
  ASSERT_GE(labelled.size(), 4u);
  EXPECT_LT(*std::min_element(labelled.begin(), labelled.end()), 422.0);
  EXPECT_GT(*std::max_element(labelled.begin(), labelled.end()), 476.0);
}

// A window crowded with lines (more than the frame's 888 pixel columns) is drawn as a density,
// whose size does not grow with the line count; up to that every line has its own mark and title.
TEST(UtilPlotTest, CrowdedWindowIsADensityOfBoundedSize) {
  // 120 species (40 elements, stages I to III), every one present all along the range.
  std::vector<std::int32_t> species;
  for (std::int32_t z = 20; z < 60; ++z) {
    for (std::int32_t stage = 0; stage < 3; ++stage) species.push_back(6 * (z - 1) + 1 + stage);
  }
  for (const std::size_t n : {std::size_t{888}, std::size_t{889}, std::size_t{150000}}) {
    SCOPED_TRACE(n);
    std::vector<FullLine> lines;
    for (std::size_t i = 0; i < n; ++i) {
      lines.push_back({400.0 + 100.0 * static_cast<double>(i) / static_cast<double>(n),
                       -9.875f + static_cast<float>(i % 797) / 64.0f, species[i % species.size()]});
    }
    RunDir dir;
    dir.write("lines.14", full_file(lines));
    const RunResult r = util(dir, {"plot", "lines.14", "-o", "plot.svg"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const bool density = n > 888;
    EXPECT_EQ(r.out, "wrote plot.svg: " + std::string(density ? "density of " : "") + std::to_string(n) + " lines\n");
    const std::string svg = text_of(dir.read("plot.svg"));
    EXPECT_LT(svg.size(), 512u * 1024);
    EXPECT_EQ(count_of(svg, "drawn as a density: the number of lines in each column of "), density ? 1u : 0u);
    EXPECT_EQ(count_of(svg, ">lines per column of "), density ? 1u : 0u);
    const std::size_t titles = count_of(between(svg, "<g id=\"lines\"", "<g id=\"labels\""), "<title>");
    if (density) {
      EXPECT_LE(titles, 888u);
    } else {
      EXPECT_EQ(titles, n);
    }
    EXPECT_EQ(count_of(svg, " more species ("), 1u);  // the legend keeps to the entries it can show
  }
}

// In a density each pixel column's bar counts its lines and takes the colour of its strongest
// line's species, which its title names. The axis 400..488.8 nm gives 0.1 nm per column.
TEST(UtilPlotTest, DensityCountsEachColumnAndColoursItByItsStrongest) {
  constexpr std::int32_t kFeI = 151, kTiI = 127, kNiII = 163 + 1;
  std::vector<FullLine> lines;
  for (int c = 0; c < 888; ++c) lines.push_back({400.05 + 0.1 * c, -2.0f, kFeI});
  // Column 50 (405.0..405.1 nm): four lines, the strongest Ti I; column 60: a Ni II, whose
  // strength ties with the Fe I of its column and comes first by its shorter wavelength.
  lines.push_back({405.02, -1.0f, kFeI});
  lines.push_back({405.08, 0.5f, kTiI});
  lines.push_back({405.09, -3.0f, kFeI});
  lines.push_back({406.01, -2.0f, kNiII});
  std::sort(lines.begin(), lines.end(), [](const FullLine& a, const FullLine& b) { return a.wavelength_nm < b.wavelength_nm; });
  RunDir dir;
  dir.write("lines.14", full_file(lines));
  const RunResult r = util(dir, {"plot", "lines.14", "-o", "plot.svg", "--range", "400", "488.8"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_well_formed_xml(dir, "plot.svg");
  const std::string svg = text_of(dir.read("plot.svg"));
  const std::string bars = between(svg, "<g id=\"lines\"", "<g id=\"labels\"");
  EXPECT_EQ(count_of(bars, "<title>"), 888u);
  EXPECT_EQ(count_of(bars, "<title>1 line at "), 886u);
  EXPECT_EQ(count_of(bars, "<title>2 lines at 406.0000\xE2\x80\x93" "406.1000 nm; the strongest Ni II 406.0100 nm, log gf "
                           "-2.000</title>"),
            1u);
  const std::string busiest = "<title>4 lines at 405.0000\xE2\x80\x93" "405.1000 nm; the strongest Ti I 405.0800 nm";
  ASSERT_EQ(count_of(bars, busiest), 1u);
  // The bar stands in Ti I's group, in Ti's colour, and is the tallest: it reaches the top of
  // the count scale (4 lines, the scale a little above), four times the height of one line's.
  const std::size_t at = bars.find(busiest);
  const std::size_t group = bars.rfind("<g stroke=\"", at);
  EXPECT_EQ(bars.substr(group + 11, 7), legend_colour(svg, "Ti I ("));
  const auto bar_before = [&](std::size_t title) { return bars.substr(bars.rfind("<path d=\"M", title), 40); };
  const std::string bar = bar_before(at);
  const std::string one = bar_before(bars.find("<title>1 line at 400.0000"));
  const auto height = [](const std::string& path) {  // of "<path d="Mx yV top..."
    const std::size_t m = path.find(' ', path.find('M'));
    const std::size_t v = path.find('V');
    return std::stod(path.substr(m + 1, v - m - 1)) - std::stod(path.substr(v + 1));
  };
  EXPECT_NEAR(height(bar), 4.0 * height(one), 0.25) << bar << " / " << one;
  EXPECT_EQ(count_of(svg, ">lines per column of 0.1 nm<"), 1u);
}

// Without a header the lines tell air or vacuum and no window is marked; a file name with markup
// in it stays text.
TEST(UtilPlotTest, NoHeaderAndAnAwkwardFileName) {
  RunDir dir;
  make_run(dir, false);
  const std::string name = "a&b<c>\"d'e\xE9.14";
  ASSERT_EQ(::mkdir(dir.file("alone").c_str(), 0755), 0);
  dir.write("alone/" + name, dir.read("fort.14"));
  const RunResult r = util(dir, {"plot", "alone/" + name, "-o", "out.svg"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_well_formed_xml(dir, "out.svg");
  const std::string svg = text_of(dir.read("out.svg"));
  EXPECT_EQ(count_of(svg, "run window"), 0u);
  EXPECT_EQ(count_of(svg, ">wavelength in air (nm)<"), 1u);
  EXPECT_EQ(count_of(svg, "a&amp;b&lt;c&gt;&quot;d&apos;e\xEF\xBF\xBD.14"), 2u);  // title element and heading
}

// A fort.93 beside the file that is not a header only costs the window, with a warning; one
// named with --header must be a header.
TEST(UtilPlotTest, HeaderThatIsNotAHeader) {
  RunDir dir;
  make_run(dir, false);
  dir.write_text("fort.93", "garbage");
  RunResult r = util(dir, {"plot", "fort.14", "-o", "out.svg"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("linex-util plot: warning: fort.93: not a run header file (fort.93)", 0), 0u) << r.err;
  EXPECT_EQ(count_of(text_of(dir.read("out.svg")), "run window"), 0u);

  r = util(dir, {"plot", "fort.14", "-o", "other.svg", "--header", "fort.14"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "linex-util plot: fort.14: not a run header file (fort.93): record 1 (byte 0): payload of 224 bytes, "
            "expected 2848 or 2856\n");
  EXPECT_FALSE(dir.exists("other.svg"));
}

// Wavelengths no line has, as a damaged file may hold them: an axis a double can draw, and the
// lines beyond it counted.
TEST(UtilPlotTest, WavelengthsBeyondAnyAxis) {
  RunDir dir;
  dir.write("lines.14", full_file({{-1e308, -1.0f, 151}, {500.0, -1.0f, 151}, {1e308, -2.0f, 152}}));
  for (const char* range : {"--range=all", "--title=x"}) {
    const RunResult r = util(dir, {"plot", "lines.14", "-o", "plot.svg", range});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote plot.svg: 3 lines (2 outside the axis)\n");
    expect_well_formed_xml(dir, "plot.svg");
    const std::string svg = text_of(dir.read("plot.svg"));
    EXPECT_EQ(count_of(svg, "2 lines outside the axis, 1 at -1e+308 nm and 1 at 1e+308 nm"), 1u);
    EXPECT_EQ(count_of(svg, "nan"), 0u);
  }
}

TEST(UtilPlotTest, NothingToPlot) {
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {"empty line file", {}, "lines.bin: no lines to plot and no run header to take a window from"},
      {"compact records", framed(Bytes(32, 0)),
       "lines.bin: not a full line file (fort.14): record 1 (byte 0): payload of 32 bytes, expected 224"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write("lines.bin", c.file);
    dir.write_text("out.svg", "old");
    const RunResult r = util(dir, {"plot", "lines.bin", "--output", "out.svg"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "linex-util plot: " + c.message + "\n");
    EXPECT_EQ(text_of(dir.read("out.svg")), "old");
  }
}

}  // namespace
}  // namespace linex::testing
