#include "linex-util/pack/input_merge.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <vector>

#include "format/tablog_index.h"

namespace linex::util {

namespace {

struct Tagged {
  PackedLine line;
  std::size_t input = 0;
  std::uint32_t origin = 0;
};

// What makes two lines the same, besides their IWL: the species row and the lower energy, and the
// earliest input that holds a line with both.
struct Key {
  std::int32_t row = 0;
  std::uint16_t ixen = 0;
  std::size_t input = 0;

  bool operator<(const Key& o) const {
    return row != o.row ? row < o.row : ixen != o.ixen ? ixen < o.ixen : input < o.input;
  }
};

// The lines of one IWL, and once the group is whole, its keys sorted, one per species row and
// lower-energy entry (with the earliest input).
struct Group {
  std::int32_t iwl = 0;
  std::vector<Tagged> lines;
  std::vector<Key> keys;

  void seal() {
    keys.reserve(lines.size());
    for (const Tagged& t : lines) keys.push_back({t.line.species_row(), t.line.ixen, t.input});
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Key& a, const Key& b) { return a.row == b.row && a.ixen == b.ixen; }),
               keys.end());
  }

  // The earliest input holding a line of species row `row` whose lower-energy entry lies in
  // `energies`.
  std::size_t earliest(std::int32_t row, TablogSpan energies) const {
    std::size_t first = SIZE_MAX;
    for (auto it = std::lower_bound(keys.begin(), keys.end(), Key{row, energies.low, 0});
         it != keys.end() && it->row == row && it->ixen <= energies.high; ++it) {
      first = std::min(first, it->input);
    }
    return first;
  }
};

// Writes the lines handed to it in blocks.
class BlockWriter {
 public:
  // `lines`: how many lines there are at most.
  BlockWriter(const MergedBlockVisit& visit, std::size_t lines)
      : visit_(visit),
        capacity_(std::max<std::size_t>(1, std::min(lines, PackedLineStore::kBlockLines))),
        block_(std::make_unique_for_overwrite<PackedLine[]>(capacity_)),
        origins_(std::make_unique_for_overwrite<LineOrigin[]>(capacity_)) {}
  void add(const Tagged& t) {
    origins_[size_] = {static_cast<std::uint32_t>(t.input), t.origin};
    block_[size_++] = t.line;
    if (size_ == capacity_) flush();
  }
  void flush() {
    if (size_ > 0) visit_(block_.get(), origins_.get(), size_);
    size_ = 0;
  }

 private:
  const MergedBlockVisit& visit_;
  std::size_t capacity_;
  std::unique_ptr<PackedLine[]> block_;
  std::unique_ptr<LineOrigin[]> origins_;
  std::size_t size_ = 0;
};

// Decides the lines of the middle of three IWL groups (neighbours only when their IWL is 1 away).
class DuplicateFilter {
 public:
  DuplicateFilter(BlockWriter& out, std::vector<std::size_t>& duplicates) : out_(out), duplicates_(duplicates) {}

  void add(const Tagged& t) {
    if (window_.empty() || window_.back().iwl != t.line.iwl) {
      // A new IWL: the last group is whole, and the one before it now has both its neighbours.
      if (!window_.empty()) window_.back().seal();
      if (window_.size() >= 2) decide(window_.size() - 2);
      if (window_.size() == 3) window_.pop_front();
      window_.push_back({t.line.iwl, {}, {}});
    }
    window_.back().lines.push_back(t);
  }

  void finish() {
    if (!window_.empty()) window_.back().seal();
    if (window_.size() >= 2) decide(window_.size() - 2);
    if (!window_.empty()) decide(window_.size() - 1);
  }

 private:
  // The earliest input holding the same line as `l` in group `g`, when its IWL is `iwl`.
  static std::size_t earliest(const Group* g, std::int64_t iwl, const PackedLine& l, TablogSpan energies) {
    if (g == nullptr || g->iwl != iwl) return SIZE_MAX;
    return g->earliest(l.species_row(), energies);
  }

  void decide(std::size_t at) {
    const Group& g = window_[at];
    const Group* before = at > 0 ? &window_[at - 1] : nullptr;
    const Group* after = at + 1 < window_.size() ? &window_[at + 1] : nullptr;
    for (const Tagged& t : g.lines) {
      const TablogSpan energies = same_energy_entries(t.line.ixen);
      // IWL differences are taken in 64 bits: no wrap-around at the ends of the range.
      const std::int64_t iwl = t.line.iwl;
      const std::size_t first = std::min({earliest(&g, iwl, t.line, energies), earliest(before, iwl - 1, t.line, energies),
                                          earliest(after, iwl + 1, t.line, energies)});
      if (first < t.input) {
        ++duplicates_[t.input];
      } else {
        out_.add(t);
      }
    }
  }

  BlockWriter& out_;
  std::vector<std::size_t>& duplicates_;
  std::deque<Group> window_;
};

}  // namespace

std::vector<std::size_t> merge_inputs(const std::vector<const PackedLineStore*>& stores, bool keep_duplicates,
                                      const MergedBlockVisit& visit) {
  std::vector<std::size_t> duplicates(stores.size(), 0);
  if (stores.size() == 1) {
    std::vector<LineOrigin> origins;
    stores[0]->visit_blocks([&](const PackedLine* lines, const std::uint32_t* lines_of_input, std::size_t n) {
      origins.resize(n);
      for (std::size_t i = 0; i < n; ++i) origins[i] = {0, lines_of_input[i]};
      visit(lines, origins.data(), n);
    });
    return duplicates;
  }
  std::vector<PackedLineStore::Reader> readers;
  readers.reserve(stores.size());
  for (const PackedLineStore* s : stores) readers.emplace_back(*s);
  // The next line of each input, smallest IWL first, then the earliest input.
  const auto later = [&](std::size_t a, std::size_t b) {
    const std::int32_t ia = readers[a].line().iwl;
    const std::int32_t ib = readers[b].line().iwl;
    return ia != ib ? ia > ib : a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (!readers[i].done()) next.push(i);
  }
  std::size_t lines = 0;
  for (const PackedLineStore* s : stores) lines += s->size();
  BlockWriter out(visit, lines);
  DuplicateFilter filter(out, duplicates);
  while (!next.empty()) {
    const std::size_t i = next.top();
    next.pop();
    const Tagged t{readers[i].line(), i, readers[i].origin()};
    if (keep_duplicates) {
      out.add(t);
    } else {
      filter.add(t);
    }
    readers[i].advance();
    if (!readers[i].done()) next.push(i);
  }
  if (!keep_duplicates) filter.finish();
  out.flush();
  return duplicates;
}

}  // namespace linex::util
