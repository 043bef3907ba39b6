// The windows of a campaign: read from a CSV file, or a range split into adjacent windows, and
// checked (each ordered, none overlapping another).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"

namespace linex::util {

// The rows of a windows CSV: `wlbeg_nm,wlend_nm` and optionally `resolution` and `vacuum` (0 or
// 1, air or vacuum). A first line naming these columns sets their order; blank lines and lines
// starting with '#' are skipped. An empty or missing resolution takes `resolution` (DataError
// when there is none), an empty or missing vacuum takes `vacuum`. DataError naming the file and
// line for anything it cannot read. The windows are not yet checked against each other.
// `names` receives "PATH:LINE" for each window.
std::vector<CampaignWindow> windows_from_csv(const std::string& text, const std::string& path,
                                     std::optional<double> resolution, bool vacuum, std::vector<std::string>* names);

// A last piece of a --step split at most this fraction of the step wide, or at most this many
// units in the last place of WLEND, is what rounding leaves of a range that is a whole number of
// steps (100 + 28 x 2.3 is 164.39999999999998, not 164.4): it is no window of its own but the
// end of the one before.
inline constexpr double kSliverOfStep = 1e-9;
inline constexpr double kSliverUlps = 16.0;

// `wlbeg`..`wlend` nm split into adjacent windows `step` nm wide, the last one ending at `wlend`
// (and narrower when the range is not a whole number of steps, or wider by a sliver). Window k starts at wlbeg + k x step, computed as that product, exactly
// the value window k-1 ends at.
std::vector<CampaignWindow> windows_by_step(double wlbeg, double wlend, double step, double resolution, bool vacuum);

// DataError when a window is reversed or empty (WLBEG not below WLEND), not positive or not
// finite, has a resolution that is not positive and finite, or overlaps another (windows may
// touch: one may begin where another ends). `names[k]` names window k in the message (e.g.
// "windows.csv:4").
void check_windows(const std::vector<CampaignWindow>& windows, const std::vector<std::string>& names);

// Puts checked windows (check_windows) in wavelength order, their names with them, so that run
// numbers follow wavelength whatever order a CSV gave them in; windows that begin together keep
// their order.
void sort_windows(std::vector<CampaignWindow>& windows, std::vector<std::string>& names);

}  // namespace linex::util
