// linex-util plot of an Hα run whose line list puts a line near 200 nm right before the window:
// the run takes it (the record its search starts at), and the plot's axis stays the window's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/line_records.h"
#include "support/run_dir.h"
#include "support/text_search.h"

namespace linex::testing {
namespace {

// Ten records: one not selected, the ultraviolet line, eight lines in the window. On ten records
// the search ends on the second when the window starts between the second and the third, so the
// run converts the ultraviolet line with the eight.
constexpr const char* kHalphaLines =
    "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n"
    "190,12.00,-1,0,0,0,0,0\n"
    "200.07,26.01,-1.2,0,1e8,1e-5,1e-7,1\n"
    "655.6,28.00,-3,0,1e8,1e-5,1e-7,1\n"
    "655.9,22.00,-1,0,1e8,1e-5,1e-7,1\n"
    "656.0,26.00,-2,0,1e8,1e-5,1e-7,1\n"
    "656.28,1.00,0.71,0,1e8,1e-5,1e-7,1\n"
    "656.5,27.00,-1.5,0,1e8,1e-5,1e-7,1\n"
    "656.7,39.00,-2.5,0,1e8,1e-5,1e-7,1\n"
    "657.2,20.00,-4.29,0,1e8,1e-5,1e-7,1\n"
    "657.4,26.00,-5,0,1e8,1e-5,1e-7,1\n";

void make_halpha_run(const RunDir& dir) {
  dir.write_text("lines.csv", kHalphaLines);
  ASSERT_EQ(util(dir, {"init", ".", "--wlbeg", "655.5", "--wlend", "657", "--resolution", "500000", "--vacuum"})
                .exit_status,
            0);
  ASSERT_EQ(util(dir, {"pack", "lines.csv", "fort.11"}).exit_status, 0);
  ASSERT_EQ(dir.run().exit_status, 0);
  const std::vector<Bytes> written = records_of(dir.read("fort.14"));
  ASSERT_EQ(written.size(), 9u);
  ASSERT_NEAR(FullLineArea::decode(written.front().data()).wlout, 200.07, 1e-3);
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

TEST(UtilPlotWindowTest, AxisFromTheWindowOrAsAsked) {
  RunDir dir;
  make_halpha_run(dir);
  struct Case {
    std::vector<std::string> options;
    std::string printed;           // after "wrote plot.svg: "
    std::size_t sticks;
    std::string subtitle;          // the start of it
    std::size_t arrows;
    std::size_t window_edges;
  };
  const Case cases[] = {
      {{},
       "9 lines (1 outside the axis), run window marked",
       8,
       "8 lines on the axis; 1 line at 200.07 nm outside the axis, marked by an arrow at the edge; point at",
       1,
       2},
      // The title counts the lines, and the subtitle does not say it again; without the count in
      // the title it does.
      {{"--range", "all"}, "9 lines, run window marked", 9, "point at", 0, 2},
      {{"--range", "all", "--title", "H alpha"}, "9 lines, run window marked", 9, "9 lines; point at", 0, 2},
      {{"--range", "656", "656.6"},
       "9 lines (6 outside the axis), run window marked",
       3,
       "3 lines on the axis; 6 lines outside the axis, 3 at 200.07\xE2\x80\x93" "655.9 nm and 3 at "
       "656.7\xE2\x80\x93" "657.4 nm, marked",
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    std::vector<std::string> args = {"plot", "fort.14", "-o", "plot.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = util(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote plot.svg: " + c.printed + "\n");
    const std::string svg = text_of(dir.read("plot.svg"));
    const std::string sticks = between(svg, "<g id=\"lines\"", "<g id=\"labels\"");
    EXPECT_EQ(count_of(sticks, "</title></path>"), c.sticks);
    EXPECT_EQ(count_of(sticks, "<title>Fe II 200.07"), c.sticks == 9 ? 1u : 0u);
    EXPECT_NE(svg.find("fill=\"#444444\">" + c.subtitle), std::string::npos)
        << between(svg, "<text id=\"subtitle\"", "</text>");
    EXPECT_EQ(count_of(between(svg, "<g id=\"outside\"", "</svg>"), "<polygon"), c.arrows);
    EXPECT_EQ(count_of(between(svg, "<g id=\"window-edges\"", "</g>"), "<line"), c.window_edges);
    // No label stands for a line the axis leaves out.
    EXPECT_EQ(count_of(between(svg, "<g id=\"labels\"", "<g id=\"legend\""), "Fe II 200.07"), c.sticks == 9 ? 1u : 0u);
  }
}

TEST(UtilPlotWindowTest, Title) {
  RunDir dir;
  make_halpha_run(dir);
  struct Case {
    std::vector<std::string> options;
    std::string title;  // as the document holds it; "" for none
  };
  const Case cases[] = {
      {{}, "log gf of 9 lines, run " + base_name(dir.path()) + ", window 655.5\xE2\x80\x93" "657 nm in vacuum"},
      {{"--title", "H\xCE\xB1 & <Fe I>, --range"}, "H\xCE\xB1 &amp; &lt;Fe I&gt;, --range"},
      {{"--title="}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> args = {"plot", "fort.14", "-o", "plot.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = util(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string svg = text_of(dir.read("plot.svg"));
    EXPECT_EQ(count_of(svg, "<title>" + c.title + "</title>"), 1u);
    EXPECT_EQ(count_of(svg, "font-size=\"16\">" + c.title + "</text>"), c.title.empty() ? 0u : 1u);
    EXPECT_EQ(count_of(svg, "font-size=\"16\""), c.title.empty() ? 0u : 1u);
  }
}

}  // namespace
}  // namespace linex::testing
