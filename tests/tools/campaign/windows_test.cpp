// The windows of a campaign: split by step, read from CSV, and checked against each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linex-util/campaign/windows.h"
#include "linex-util/common/errors.h"

namespace linex::util {
namespace {

TEST(CampaignWindows, StepSplitSharesEdgesAndClipsTheLastWindow) {
  const std::vector<CampaignWindow> w = windows_by_step(300.0, 1000.0, 0.1, 5e5, true);
  ASSERT_EQ(w.size(), 7000u);
  for (std::size_t k = 1; k < w.size(); ++k) ASSERT_EQ(w[k].wlbeg, w[k - 1].wlend) << k;
  EXPECT_EQ(w.front().wlbeg, 300.0);
  EXPECT_EQ(w.back().wlend, 1000.0);
  EXPECT_TRUE(w.back().vacuum);

  const std::vector<CampaignWindow> ragged = windows_by_step(400.0, 402.5, 1.0, 5e5, false);
  ASSERT_EQ(ragged.size(), 3u);
  EXPECT_EQ(ragged[2].wlbeg, 402.0);
  EXPECT_EQ(ragged[2].wlend, 402.5);
}

TEST(CampaignWindows, CsvRowsColumnsAndDefaults) {
  std::vector<std::string> names;
  const std::vector<CampaignWindow> w = windows_from_csv(
      "# orders of the echelle\n"
      "wlend_nm,wlbeg_nm,vacuum,resolution\n"
      "401,400,1,\n"
      "\n"
      "402.5,401,air,1e5\n",
      "w.csv", 5e5, false, &names);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].wlbeg, 400.0);
  EXPECT_EQ(w[0].wlend, 401.0);
  EXPECT_TRUE(w[0].vacuum);
  EXPECT_EQ(w[0].resolution, 5e5);
  EXPECT_FALSE(w[1].vacuum);
  EXPECT_EQ(w[1].resolution, 1e5);
  EXPECT_EQ(names, (std::vector<std::string>{"w.csv:3", "w.csv:5"}));
}

TEST(CampaignWindows, BadCsvNamesFileAndLine) {
  const struct {
    std::string text;
    std::optional<double> resolution;
    std::string message;
  } cases[] = {
      {"400,401\n400,x\n", 5e5, "w.csv:2: wlend_nm 'x' is not a finite number"},
      {"400,401,,maybe\n", 5e5, "w.csv:1: vacuum 'maybe' is not 0, 1, air or vacuum"},
      {"400,401\n", std::nullopt, "w.csv:1: no resolution in this row, and no --resolution"},
      {"400\n", 5e5, "w.csv:1: 1 fields; a row holds wlbeg_nm,wlend_nm and optionally resolution and vacuum"},
      {"wlbeg_nm,colour\n", 5e5, "w.csv:1: unknown column 'colour'"},
      {"# nothing\n\n", 5e5, "w.csv: holds no window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> names;
    try {
      windows_from_csv(c.text, "w.csv", c.resolution, false, &names);
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(CampaignWindows, ReversedAndOverlappingWindowsAreRefusedTouchingOnesAccepted) {
  const std::vector<std::string> names{"a", "b", "c"};
  EXPECT_NO_THROW(check_windows({{402, 403, 5e5, false}, {400, 401, 5e5, false}, {401, 402, 5e5, true}}, names));
  const struct {
    std::vector<CampaignWindow> windows;
    std::string message;
  } cases[] = {
      {{{400, 401, 5e5, false}, {402, 401.5, 5e5, false}, {403, 404, 5e5, false}},
       "b: the window 402..401.5 nm is reversed or empty: wlbeg_nm must lie below wlend_nm"},
      {{{400, 401, 5e5, false}, {401, 401, 5e5, false}, {403, 404, 5e5, false}}, "b: the window 401..401 nm is reversed"},
      {{{410, 420, 5e5, false}, {400, 401, 5e5, false}, {419.5, 430, 5e5, false}},
       "c: the window 419.5..430 nm overlaps the window 410..420 nm of a; windows may touch but not overlap"},
      {{{400, 401, 0, false}, {402, 403, 5e5, false}, {404, 405, 5e5, false}}, "a: the resolution 0 is not positive"},
      {{{-1, 401, 5e5, false}, {402, 403, 5e5, false}, {404, 405, 5e5, false}}, "a: the window -1..401 nm is not positive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      check_windows(c.windows, names);
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace linex::util
