// A plot's title, and the name it gives the run directory.
#include <gtest/gtest.h>

#include <string>

#include "linex-util/plot/plot_title.h"

namespace linex::util {
namespace {

// A last element that says little by itself, such as 000412, 2024-05-01 or run, brings along the
// one before it, while halpha-run stands alone. In /data/ha-campaign/runs/000412 neither 000412
// nor runs is enough, so the name starts at ha-campaign.
TEST(PlotTitleTest, RunName) {
  struct Case {
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"/home/ann/halpha-run", "halpha-run"},
      {"/data/ha-campaign/runs/000412", "ha-campaign/runs/000412"},  // a campaign's run
      {"/scratch/ann/2024-05-01", "ann/2024-05-01"},
      {"/scratch/ann/m67/run", "m67/run"},
      {"/a/b/c/1/2/3", "1/2/3"},  // three elements at most
      {"/000412", "000412"},
      {"/", "/"},
      {"/home/ann/h\xCE\xB1 run", "h\xCE\xB1 run"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_name(c.directory), c.name) << c.directory;
}

// The test creates none of these directories, so the answers rest on the text of the paths:
// ../fort.14 in /data/ha/runs gives /data/ha, steps above the root stay at the root, and an
// absolute file ignores cwd.
TEST(PlotTitleTest, DirectoryOfTheFile) {
  struct Case {
    const char* file;
    const char* cwd;
    const char* directory;
  };
  const Case cases[] = {
      {"fort.14", "/home/ann/halpha-run", "/home/ann/halpha-run"},
      {"./fort.14", "/home/ann/halpha-run", "/home/ann/halpha-run"},
      {"runs/000412/fort.14", "/data/ha", "/data/ha/runs/000412"},
      {"../fort.14", "/data/ha/runs", "/data/ha"},
      {"/data//x/./fort.14", "/elsewhere", "/data/x"},
      {"../../../fort.14", "/a", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(absolute_directory_of(c.file, c.cwd), c.directory) << c.file << " in " << c.cwd;
}

TEST(PlotTitleTest, Title) {
  struct Case {
    TitleFacts facts;
    const char* title;
  };
  // The literals are split after the dash's bytes because the hex escape would otherwise take in
  // the digits that follow it.
  const Case cases[] = {
      {{62, "fort.14", "halpha-run", TitleWindow{655.5, 657.0, true}},
       "log gf of 62 lines, run halpha-run, window 655.5\xE2\x80\x93" "657 nm in air"},
      {{1, "fort.14", "ha/runs/000412", TitleWindow{420.49998234539, 479.5000196716, false}},
       "log gf of 1 line, run ha/runs/000412, window 420.5\xE2\x80\x93" "479.5 nm in vacuum"},
      {{0, "copy.14", "alone", std::nullopt}, "log gf of 0 lines in copy.14, run alone"},
  };
  for (const Case& c : cases) EXPECT_EQ(plot_title(c.facts), c.title);
}

}  // namespace
}  // namespace linex::util
