#include "linex-util/campaign/windows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"

namespace linex::util {

namespace {

enum class Column { kWlbeg, kWlend, kResolution, kVacuum };

// The fields are views into the text behind `line` and must not outlive it. Each comma separates
// two fields, so "500,510," gives three, the last one empty; quotes have no special meaning.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = line.find(',', at);
    fields.push_back(trim(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) return fields;
    at = comma + 1;
  }
}

std::optional<Column> column_named(std::string_view name) {
  if (name == "wlbeg_nm") return Column::kWlbeg;
  if (name == "wlend_nm") return Column::kWlend;
  if (name == "resolution") return Column::kResolution;
  if (name == "vacuum") return Column::kVacuum;
  return std::nullopt;
}

}  // namespace

namespace {

// The columns a first row names (`where` is its "PATH:LINE").
std::vector<Column> columns_named(const std::vector<std::string_view>& fields, const std::string& where) {
  std::vector<Column> columns;
  for (const std::string_view f : fields) {
    const std::optional<Column> c = column_named(f);
    if (!c) {
      throw DataError(where + ": unknown column '" + std::string(f) +
                      "'; the columns are wlbeg_nm, wlend_nm, resolution and vacuum");
    }
    // Without this, the second of two equal columns would silently overwrite the value of the
    // first in window_of_row.
    if (std::find(columns.begin(), columns.end(), *c) != columns.end()) {
      throw DataError(where + ": column '" + std::string(f) + "' named twice");
    }
    columns.push_back(*c);
  }
  if (std::find(columns.begin(), columns.end(), Column::kWlbeg) == columns.end() ||
      std::find(columns.begin(), columns.end(), Column::kWlend) == columns.end()) {
    throw DataError(where + ": the columns wlbeg_nm and wlend_nm are needed");
  }
  return columns;
}

// The window of one row, its fields in the order of `columns`.
CampaignWindow window_of_row(const std::vector<std::string_view>& fields, const std::vector<Column>& columns,
                             std::optional<double> resolution, bool vacuum, const std::string& where) {
  // A row may leave out its last columns but not go beyond them, which keeps columns[i] below in
  // range. In the default order "500,510" is a full row.
  if (fields.size() < 2 || fields.size() > columns.size()) {
    throw DataError(where + ": " + std::to_string(fields.size()) + " fields; a row holds wlbeg_nm,wlend_nm and " +
                    "optionally resolution and vacuum");
  }
  CampaignWindow w;
  w.vacuum = vacuum;
  bool have_resolution = false, have_wlbeg = false, have_wlend = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view f = fields[i];
    const auto number = [&](const char* name) {
      double v = 0.0;
      if (!read_decimal(f, v)) throw DataError(where + ": " + name + " '" + std::string(f) + "' is not a finite number");
      return v;
    };
    switch (columns[i]) {
      case Column::kWlbeg:
        w.wlbeg = number("wlbeg_nm");
        have_wlbeg = true;
        break;
      case Column::kWlend:
        w.wlend = number("wlend_nm");
        have_wlend = true;
        break;
      case Column::kResolution:
        // An empty field leaves have_resolution false, so the default is filled in after the loop.
        // Vacuum needs no such flag, as its default was set before the loop.
        if (!f.empty()) {
          w.resolution = number("resolution");
          have_resolution = true;
        }
        break;
      case Column::kVacuum:
        if (f == "1" || f == "vacuum") {
          w.vacuum = true;
        } else if (f == "0" || f == "air") {
          w.vacuum = false;
        } else if (!f.empty()) {
          throw DataError(where + ": vacuum '" + std::string(f) + "' is not 0, 1, air or vacuum");
        }
        break;
    }
  }
  // The count of fields does not prove this: under a first row
  // "resolution,vacuum,wlbeg_nm,wlend_nm", a row of two fields passes the count and holds neither
  // wavelength.
  if (!have_wlbeg || !have_wlend) throw DataError(where + ": wlbeg_nm and wlend_nm are needed");
  if (!have_resolution) {
    if (!resolution) throw DataError(where + ": no resolution in this row, and no --resolution");
    w.resolution = *resolution;
  }
  return w;
}

}  // namespace

std::vector<CampaignWindow> windows_from_csv(const std::string& text, const std::string& path,
                                             std::optional<double> resolution, bool vacuum,
                                             std::vector<std::string>* names) {
  std::vector<Column> columns{Column::kWlbeg, Column::kWlend, Column::kResolution, Column::kVacuum};
  std::vector<CampaignWindow> windows;
  // A spreadsheet's UTF-8 export starts with a byte-order mark: no part of the first row, as for
  // the lists pack reads.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::size_t at = std::string_view(text).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::size_t line_number = 0;
  bool first_row = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(at, end - at));
    at = end + 1;
    ++line_number;
    const std::string where = path + ":" + std::to_string(line_number);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> fields = fields_of(line);
    if (first_row && column_named(fields[0])) {
      columns = columns_named(fields, where);
    } else {
      windows.push_back(window_of_row(fields, columns, resolution, vacuum, where));
      names->push_back(where);
    }
    first_row = false;
  }
  if (windows.empty()) throw DataError(path + ": holds no window");
  return windows;
}

// `step` must be greater than 0, or `begin` never reaches wlend and the loop does not end. A range
// with wlbeg not below wlend gives no window.
std::vector<CampaignWindow> windows_by_step(double wlbeg, double wlend, double step, double resolution, bool vacuum) {
  std::vector<CampaignWindow> windows;
  // Each edge is computed from wlbeg anew (never by adding step to the last edge), so no rounding
  // piles up and neighbours share their edge exactly.
  // A narrow step far from zero rounds by more than that fraction of it: a few units in the last
  // place of wlend are rounding too.
  const double ulp = std::nextafter(wlend, std::numeric_limits<double>::infinity()) - wlend;
  // For 100..164.4 in steps of 2.3 this is 2.3e-9, far more than the 2.8e-14 left at k = 28, so
  // the window of k = 27 ends at 164.4. The second term takes over for narrow steps, here below
  // about 4.5e-4.
  const double sliver = std::max(kSliverOfStep * step, kSliverUlps * ulp);
  for (std::size_t k = 0;; ++k) {
    const double begin = wlbeg + static_cast<double>(k) * step;
    if (!(begin < wlend)) break;
    // k > 0 ensures that there is a window to widen; a range that is itself no wider than a sliver
    // still gets its one window.
    if (k > 0 && wlend - begin <= sliver) {
      // What rounding left of a range that is a whole number of steps: the window before ends
      // at wlend instead.
      windows.back().wlend = wlend;
      break;
    }
    // Cuts the last window at wlend: 500..510 in steps of 4 gives 500..504, 504..508 and 508..510.
    const double end = std::min(wlbeg + static_cast<double>(k + 1) * step, wlend);
    windows.push_back({begin, end, resolution, vacuum});
  }
  return windows;
}

void check_windows(const std::vector<CampaignWindow>& windows, const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const CampaignWindow& w = windows[k];
    const std::string text = shortest(w.wlbeg) + ".." + shortest(w.wlend) + " nm";
    // Written as a negated condition so that NaN is refused as well. This pass has to finish
    // before the sort, whose comparison gives no valid order with NaN among the values.
    if (!(std::isfinite(w.wlbeg) && std::isfinite(w.wlend) && w.wlbeg > 0.0)) {
      throw DataError(names[k] + ": the window " + text + " is not positive and finite");
    }
    if (!(w.wlbeg < w.wlend)) {
      throw DataError(names[k] + ": the window " + text + " is reversed or empty: wlbeg_nm must lie below wlend_nm");
    }
    if (!(std::isfinite(w.resolution) && w.resolution > 0.0)) {
      throw DataError(names[k] + ": the resolution " + shortest(w.resolution) + " is not positive and finite");
    }
  }
  // Indexes are sorted rather than windows, so the caller's order stays and names still match. The
  // stable sort keeps windows with equal starts in their given order.
  std::vector<std::size_t> order(windows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return windows[a].wlbeg < windows[b].wlbeg; });
  // Neighbours are enough: no window is empty, so if each begins at or after the end of the one
  // before, it also lies beyond all earlier ones. 500..510 and 510..520 pass; 500..510 and
  // 509..520 do not.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const CampaignWindow& a = windows[order[i - 1]];
    const CampaignWindow& b = windows[order[i]];
    if (b.wlbeg < a.wlend) {
      throw DataError(names[order[i]] + ": the window " + shortest(b.wlbeg) + ".." + shortest(b.wlend) +
                      " nm overlaps the window " + shortest(a.wlbeg) + ".." + shortest(a.wlend) + " nm of " +
                      names[order[i - 1]] + "; windows may touch but not overlap");
    }
  }
}

void sort_windows(std::vector<CampaignWindow>& windows, std::vector<std::string>& names) {
  std::vector<std::size_t> order(windows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Checked windows are finite: the comparison is a strict weak order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return windows[a].wlbeg < windows[b].wlbeg; });
  std::vector<CampaignWindow> sorted_windows;
  std::vector<std::string> sorted_names;
  for (const std::size_t k : order) {
    sorted_windows.push_back(windows[k]);
    sorted_names.push_back(std::move(names[k]));
  }
  windows = std::move(sorted_windows);
  names = std::move(sorted_names);
}

}  // namespace linex::util
