#include "linex-util/pack/cross_input_totals.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "format/tablog_index.h"

namespace linex::util {

namespace {

// gf within 2 % (0.0086 dex).
constexpr double kGfRatio = 1.02;

// The species rows a packed line can name (|ISPC| div 10 of an int16).
constexpr std::size_t kRows = 3277;

// A line of the components' input, as the search keeps it.
struct Entry {
  std::int32_t iwl = 0;
  std::uint16_t ixen = 0;
  std::uint16_t ixgf = 0;
  PackedLineStore::Position position;
};

// The lines of one species of the components' input within reach of the current line, in IWL
// order; the ones left behind are dropped from the front.
struct RowWindow {
  std::vector<Entry> entries;
  std::size_t head = 0;

  void drop_before(std::int64_t iwl) {
    while (head < entries.size() && entries[head].iwl < iwl) ++head;
    if (head >= 64 && head * 2 >= entries.size()) {
      entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  }
};

// The lines of `window` that `total` would be the total of; empty when it is none.
std::vector<const Entry*> components_of(const PackedLine& total, const RowWindow& window) {
  std::vector<const Entry*> found;
  if (total.ixgf == 0) return found;  // gf 0 is no total of anything
  const TablogSpan energies = same_energy_entries(total.ixen);
  const std::int64_t iwl = total.iwl;
  const double total_gf = tablog_value(total.ixgf);
  const double least = total_gf / kGfRatio;
  const double most = total_gf * kGfRatio;
  double sum = 0.0;
  std::int64_t shortest = iwl;
  std::int64_t longest = iwl;
  std::size_t scanned = 0;
  for (std::size_t i = window.head; i < window.entries.size() && window.entries[i].iwl <= iwl + kReachSteps; ++i) {
    if (++scanned > kCrowdLines) return {};
    const Entry& e = window.entries[i];
    if (e.ixen < energies.low || e.ixen > energies.high) continue;
    const double gf = tablog_value(e.ixgf);  // 0 for index 0
    sum += gf;
    // Beyond the total already, or one of them alone is the line.
    if (sum > most || gf >= least) return {};
    if (found.empty()) shortest = longest = e.iwl;
    shortest = std::min<std::int64_t>(shortest, e.iwl);
    longest = std::max<std::int64_t>(longest, e.iwl);
    found.push_back(&e);
  }
  if (found.size() < 2 || iwl < shortest - kMarginSteps || iwl > longest + kMarginSteps || sum < least) return {};
  return found;
}

// Gives the components the total's damping values where they have none; true for each value one
// of them took.
void take_damping(const PackedLine& total, PackedLineStore& store, const std::vector<const Entry*>& components,
                  std::array<bool, 3>& taken) {
  std::uint16_t PackedLine::* const damping[3] = {&PackedLine::ixd1, &PackedLine::ixd2, &PackedLine::ixd3};
  for (const Entry* e : components) {
    PackedLine& line = store.at(e->position);
    for (std::size_t d = 0; d < 3; ++d) {
      if (line.*damping[d] == 0 && total.*damping[d] != 0) {
        line.*damping[d] = total.*damping[d];
        taken[d] = true;
      }
    }
  }
}

using TotalsKey = std::tuple<std::int32_t, std::size_t, std::size_t>;  // row, total's input, components'

// The totals in input `a` of lines of input `b`; a line already left out (as a total of a third
// input's lines) is passed over.
void find_in_pair(const std::vector<PackedLineStore*>& stores, std::size_t a, std::size_t b, TotalsFound& found,
                  std::map<TotalsKey, CrossTotals>& totals) {
  std::vector<RowWindow> rows(kRows);
  std::vector<std::size_t>& left_out = found.left_out[a];
  const std::vector<std::size_t> before = left_out;
  PackedLineStore::Reader ahead(*stores[b]);
  std::size_t ordinal = 0;
  for (PackedLineStore::Reader t(*stores[a]); !t.done(); t.advance(), ++ordinal) {
    const PackedLine total = t.line();
    const std::int64_t iwl = total.iwl;
    for (; !ahead.done() && ahead.line().iwl <= iwl + kReachSteps; ahead.advance()) {
      const PackedLine& l = ahead.line();
      RowWindow& row = rows[static_cast<std::size_t>(l.species_row())];
      row.drop_before(iwl - kReachSteps);  // every row holds only what lies within reach
      row.entries.push_back({l.iwl, l.ixen, l.ixgf, ahead.position()});
    }
    RowWindow& window = rows[static_cast<std::size_t>(total.species_row())];
    window.drop_before(iwl - kReachSteps);
    if (window.entries.size() - window.head < 2) continue;  // no two lines of its species within reach
    if (std::binary_search(before.begin(), before.end(), ordinal)) continue;
    const std::vector<const Entry*> components = components_of(total, window);
    if (components.empty()) continue;
    left_out.push_back(ordinal);
    CrossTotals& c = totals[{total.species_row(), a, b}];
    c.row = total.species_row();
    c.total_input = a;
    c.component_input = b;
    ++c.totals;
    c.components += components.size();
    take_damping(total, *stores[b], components, c.damping_taken);
  }
  std::sort(left_out.begin(), left_out.end());
}

}  // namespace

TotalsFound find_cross_input_totals(const std::vector<PackedLineStore*>& stores) {
  TotalsFound found;
  found.left_out.resize(stores.size());
  std::map<TotalsKey, CrossTotals> totals;
  for (std::size_t a = 0; a < stores.size(); ++a) {
    for (std::size_t b = 0; b < stores.size(); ++b) {
      if (a != b) find_in_pair(stores, a, b, found, totals);
    }
  }
  for (auto& [key, c] : totals) found.totals.push_back(c);
  return found;
}

}  // namespace linex::util
