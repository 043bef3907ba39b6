// linex-util plot: the SVG of a run's full line file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "files/line_records.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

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

// Lines per element in a full line file, as the legend should count them.
std::map<std::int32_t, std::size_t> lines_per_element(const Bytes& full_file) {
  std::map<std::int32_t, std::size_t> n;
  for (const Bytes& r : records_of(full_file)) ++n[(FullLineArea::decode(r.data()).ispx - 1) / 6 + 1];
  return n;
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
    const auto per_element = lines_per_element(dir.read("fort.14"));
    ASSERT_EQ(per_element.size(), 2u);  // iron and calcium
    EXPECT_EQ(count_of(svg, ">Fe (" + std::to_string(per_element.at(26)) + ")<"), 1u);
    EXPECT_EQ(count_of(svg, ">Ca (" + std::to_string(per_element.at(20)) + ")<"), 1u);
    EXPECT_EQ(count_of(svg, "<path stroke="), 2u);
    // Every converted line is one stick: a move to the axis and a vertical line up.
    std::size_t sticks = 0;
    for (const auto& [z, n] : per_element) sticks += n;
    const std::size_t group = svg.find("<g id=\"lines\"");
    ASSERT_NE(group, std::string::npos);
    const std::string lines_group = svg.substr(group, svg.find("</g>", group) - group);
    EXPECT_EQ(count_of(lines_group, "M"), sticks);
    EXPECT_EQ(count_of(lines_group, "V"), sticks);
  }
}

// Without a header there is no window; a file name with markup in it stays text.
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
  EXPECT_EQ(count_of(svg, ">wavelength (nm)<"), 1u);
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
