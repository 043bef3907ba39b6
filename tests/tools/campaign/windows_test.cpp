// The windows of a campaign: split by step, read from CSV, and checked against each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "linex-util/campaign/windows.h"
#include "linex-util/common/errors.h"

namespace linex::util {
namespace {

// 700 nm in steps of 0.1 must give 7000 windows although 0.1 has no exact binary form. Edges are
// compared with ==, since even a last-bit difference between neighbours would leave a gap or an
// overlap.
TEST(CampaignWindows, StepSplitSharesEdgesAndClipsTheLastWindow) {
  const std::vector<CampaignWindow> w = windows_by_step(300.0, 1000.0, 0.1, 5e5, true);
  ASSERT_EQ(w.size(), 7000u);
  // Fatal, so that a broken split reports its first bad edge and not thousands of them.
  for (std::size_t k = 1; k < w.size(); ++k) ASSERT_EQ(w[k].wlbeg, w[k - 1].wlend) << k;
  EXPECT_EQ(w.front().wlbeg, 300.0);
  EXPECT_EQ(w.back().wlend, 1000.0);
  EXPECT_TRUE(w.back().vacuum);

  // 2.5 steps: two full windows, then 402..402.5 cut at the end of the range.
  const std::vector<CampaignWindow> ragged = windows_by_step(400.0, 402.5, 1.0, 5e5, false);
  ASSERT_EQ(ragged.size(), 3u);
  EXPECT_EQ(ragged[2].wlbeg, 402.0);
  EXPECT_EQ(ragged[2].wlend, 402.5);
}

// The decimal number `units` / 10^4, as a user would type it and strtod reads it.
double typed(long long units) {
  char text[48];
  // The fraction is padded to four digits: 3000001 becomes 300.0001, where an unpadded remainder
  // would read 300.1. Works for units of zero or more; a negative remainder would print a second
  // minus sign.
  std::snprintf(text, sizeof text, "%lld.%04lld", units / 10000, units % 10000);
  return std::strtod(text, nullptr);
}

// Ranges that are a whole number of steps, as typed in decimal, split into exactly that many
// windows: no sliver that rounding leaves (100..164.4 by 2.3 ends in 164.39999999999998 after
// 28 steps), every window touching the next exactly; a range half a step longer gets one more,
// narrower, window.
TEST(CampaignWindows, StepSplitLeavesNoSliver) {
  // Starts and steps are integers in units of 10^-4 nm, so the expected end of each range is
  // computed without rounding and turned into a double only by typed().
  const long long starts[] = {1000000, 3000000, 3000001, 6562800, 9999999};        // 100 .. 999.9999 nm
  const long long steps[] = {23000, 1000, 3000, 7000, 1, 12345, 50000, 2500, 33};  // 2.3 .. 0.0033 nm
  for (const long long begin : starts) {
    for (const long long step : steps) {
      for (long long n = 1; n <= 64; ++n) {
        for (const bool half_more : {false, true}) {
          // Integer arithmetic: 1000000 + 28 * 23000 = 1644000, which typed() reads as 164.4, the
          // double a user's own input would give.
          const long long end = begin + n * step + (half_more ? step / 2 : 0);
          // A step of one unit has no half in integers (1 / 2 is 0), so that case would repeat the
          // whole-step range yet expect an extra window.
          if (half_more && step / 2 == 0) continue;
          SCOPED_TRACE(std::to_string(begin) + " " + std::to_string(step) + " " + std::to_string(n) +
                       (half_more ? " and a half" : ""));
          const std::vector<CampaignWindow> w = windows_by_step(typed(begin), typed(end), typed(step), 5e5, false);
          ASSERT_EQ(w.size(), static_cast<std::size_t>(n + (half_more ? 1 : 0)));
          EXPECT_EQ(w.front().wlbeg, typed(begin));
          // The last window must end on the typed end itself, not on a sum of steps that lands
          // next to it.
          EXPECT_EQ(w.back().wlend, typed(end));
          for (std::size_t k = 1; k < w.size(); ++k) ASSERT_EQ(w[k].wlbeg, w[k - 1].wlend) << k;
          // Leaves out the last window of a half-longer range, which is narrower than a step by
          // design.
          for (std::size_t k = 0; k + (half_more ? 1 : 0) < w.size(); ++k) {
            // Widths get a relative tolerance because each is the difference of two rounded edges;
            // the edges themselves were compared exactly above.
            ASSERT_NEAR(w[k].wlend - w[k].wlbeg, typed(step), typed(step) * 1e-6) << k;
          }
        }
      }
    }
  }
  // The range from the note above, with literals in place of typed(): 28 windows ending at exactly
  // 164.4.
  const std::vector<CampaignWindow> reported = windows_by_step(100.0, 164.4, 2.3, 5e5, false);
  ASSERT_EQ(reported.size(), 28u);
  EXPECT_EQ(reported.back().wlend, 164.4);
}

// The header puts wlend_nm first, so columns must be found by name. The empty resolution takes the
// 5e5 passed in, while the second row's own 1e5 wins over it; vacuum accepts 1 as well as the word
// air.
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

// Rows without a header are read in the order wlbeg, wlend, resolution, vacuum. A missing
// resolution is an error only when no default is given, and a text of comments and blank lines is
// refused because it yields no window.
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
      // Reached only if nothing was thrown; an exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      // rfind with position 0 can match only at the start, so the message may continue after the
      // expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// The accepted list is out of order and its windows touch at 401 and 402, so neither sorted input
// nor gaps are required.
TEST(CampaignWindows, ReversedAndOverlappingWindowsAreRefusedTouchingOnesAccepted) {
  // Goes by position with the windows, hence three windows in every case; the messages name the
  // culprit through it.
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
  // In the overlap case the two windows are first and third in the list, with an unrelated one
  // between them, so comparing list neighbours alone would miss it. The message blames c and names
  // a as the other party.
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
