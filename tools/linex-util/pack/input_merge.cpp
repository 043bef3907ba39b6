#include "linex-util/pack/input_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

#include "format/tablog_index.h"
#include "linex-util/pack/cross_input_totals.h"

namespace linex::util {

namespace {

struct Tagged {
  PackedLine line;
  std::uint32_t input = 0;
  std::uint32_t origin = 0;  // the line of its input (PackedLineStore::add)
  bool repeat = false;       // repeats an earlier line of its input (Group::seal)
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

// A line's key among the lines of its own input: the species row and the lower-energy entry.
struct OwnKey {
  std::int32_t row = 0;
  std::size_t input = 0;
  std::uint16_t ixen = 0;

  auto operator<=>(const OwnKey&) const = default;
};

// Whether two lines of one IWL have the same packed record.
bool same_record(const PackedLine& a, const PackedLine& b) {
  return a.ispc == b.ispc && a.ixen == b.ixen && a.ixgf == b.ixgf && a.ixd1 == b.ixd1 && a.ixd2 == b.ixd2 &&
         a.ixd3 == b.ixd3;
}

// The lines of one IWL, and once the group is whole, its keys sorted, one per species row and
// lower-energy entry (with the earliest input), and which lines repeat an earlier line of their
// input; once decided, the keys of the lines packed. A group is reused for the next IWL but one,
// keeping its arrays' room.
struct Group {
  static constexpr std::size_t kFewLines = 8;
  std::int32_t iwl = 0;
  std::vector<Tagged> lines;
  std::vector<Key> keys;
  std::vector<std::uint32_t> by_record;  // the lines' order by input and record
  std::vector<OwnKey> kept;       // sorted

  void reset(std::int32_t at) {
    iwl = at;
    lines.clear();
    keys.clear();
    kept.clear();
  }

  // `several_inputs`: whether the keys for telling an earlier input's lines are needed.
  void seal(bool several_inputs) {
    find_repeats();
    if (!several_inputs) return;
    keys.reserve(lines.size());
    for (const Tagged& t : lines) keys.push_back({t.line.species_row(), t.line.ixen, t.input});
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Key& a, const Key& b) { return a.row == b.row && a.ixen == b.ixen; }),
               keys.end());
  }

  // A line repeats another when an earlier line of its input has the same record: by a stable
  // sort of the lines by input and record, every line but the first of a run of equal ones.
  void find_repeats() {
    if (lines.size() < 2) return;
    by_record.resize(lines.size());
    for (std::uint32_t i = 0; i < by_record.size(); ++i) by_record[i] = i;
    const auto fields = [&](std::uint32_t i) {
      const PackedLine& l = lines[i].line;
      return std::tie(lines[i].input, l.ispc, l.ixen, l.ixgf, l.ixd1, l.ixd2, l.ixd3);
    };
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return fields(a) < fields(b); };
    if (by_record.size() <= kFewLines) {
      // Insertion, stable: a few lines (a line and its repeat) need no buffer of stable_sort's.
      for (std::size_t k = 1; k < by_record.size(); ++k) {
        for (std::size_t j = k; j > 0 && before(by_record[j], by_record[j - 1]); --j) std::swap(by_record[j], by_record[j - 1]);
      }
    } else {
      std::stable_sort(by_record.begin(), by_record.end(), before);
    }
    for (std::size_t k = 1; k < by_record.size(); ++k) {
      const Tagged& a = lines[by_record[k - 1]];
      const Tagged& b = lines[by_record[k]];
      if (a.input == b.input && same_record(a.line, b.line)) lines[by_record[k]].repeat = true;
    }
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

  // How many lines packed of this group, of `input` and species row `row`, have a lower-energy
  // entry in `energies`.
  std::size_t kept_within(std::int32_t row, std::size_t input, TablogSpan energies) const {
    const auto low = std::lower_bound(kept.begin(), kept.end(), OwnKey{row, input, energies.low});
    const auto high = std::upper_bound(low, kept.end(), OwnKey{row, input, energies.high});
    return static_cast<std::size_t>(high - low);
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
    origins_[size_] = {t.input, t.origin};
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

// Decides the lines of the middle of three IWL groups (neighbours only when their IWL is 1 away):
// duplicates of an earlier input's lines, repeats within an input, and the close pairs of the
// lines packed.
class DuplicateFilter {
 public:
  DuplicateFilter(BlockWriter& out, std::vector<InputMergeCounts>& counts)
      : out_(out), counts_(counts), several_inputs_(counts.size() > 1) {}

  void add(const Tagged& t) {
    if (size_ == 0 || group(size_ - 1).iwl != t.line.iwl) {
      // A new IWL: the last group is whole, and the one before it now has both its neighbours.
      if (size_ > 0) group(size_ - 1).seal(several_inputs_);
      if (size_ >= 2) decide(size_ - 2);
      if (size_ == kWindow) {
        first_ = (first_ + 1) % kWindow;
        --size_;
      }
      group(size_).reset(t.line.iwl);
      ++size_;
    }
    group(size_ - 1).lines.push_back(t);
  }

  // Decides the lines held; the next line added starts afresh (no line held is its neighbour).
  void finish() {
    if (size_ > 0) group(size_ - 1).seal(several_inputs_);
    if (size_ >= 2) decide(size_ - 2);
    if (size_ > 0) decide(size_ - 1);
    size_ = 0;
  }

  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kWindow = 3;

  Group& group(std::size_t i) { return window_[(first_ + i) % kWindow]; }

  // The earliest input holding the same line as `l` in group `g`, when its IWL is `iwl`.
  static std::size_t earliest(const Group* g, std::int64_t iwl, const PackedLine& l, TablogSpan energies) {
    if (g == nullptr || g->iwl != iwl) return SIZE_MAX;
    return g->earliest(l.species_row(), energies);
  }

  void decide(std::size_t at) {
    Group& g = group(at);
    const Group* before = at > 0 ? &group(at - 1) : nullptr;
    const Group* after = at + 1 < size_ ? &group(at + 1) : nullptr;
    // IWL differences are taken in 64 bits: no wrap-around at the ends of the range.
    const std::int64_t iwl = g.iwl;
    for (std::size_t i = 0; i < g.lines.size(); ++i) {
      const Tagged& t = g.lines[i];
      if (several_inputs_) {
        const TablogSpan energies = same_energy_entries(t.line.ixen);
        const std::size_t first = std::min({earliest(&g, iwl, t.line, energies), earliest(before, iwl - 1, t.line, energies),
                                            earliest(after, iwl + 1, t.line, energies)});
        if (first < t.input) {
          ++counts_[t.input].duplicates;
          continue;
        }
      }
      if (t.repeat) {
        ++counts_[t.input].repeats;
        continue;
      }
      out_.add(t);
      g.kept.push_back({t.line.species_row(), t.input, t.line.ixen});
    }
    if (g.kept.size() > 1) std::sort(g.kept.begin(), g.kept.end());
    count_close_pairs(g, before != nullptr && before->iwl == iwl - 1 ? before : nullptr);
  }

  // The pairs of lines packed of one input that the duplicate rule would call one line, whose
  // later line lies in `g`: each line of `g` with the lines before it in `g` and those of the
  // group one IWL below. The rule is symmetric, so each pair counts once.
  void count_close_pairs(const Group& g, const Group* below) {
    const std::int64_t iwl = g.iwl;
    if (g.kept.size() == 1 && (below == nullptr || below->kept.empty())) return;  // the common case: alone
    for (std::size_t j = 0; j < g.kept.size(); ++j) {
      const OwnKey& k = g.kept[j];
      const TablogSpan energies = same_energy_entries(k.ixen);
      const auto own = g.kept.begin() + static_cast<std::ptrdiff_t>(j);
      std::size_t pairs = static_cast<std::size_t>(own - std::lower_bound(g.kept.begin(), own, OwnKey{k.row, k.input, energies.low}));
      if (below != nullptr) pairs += below->kept_within(k.row, k.input, energies);
      if (pairs == 0) continue;
      InputMergeCounts& c = counts_[k.input];
      c.close_pairs += pairs;
      // Named once a place: not again a step from the last one named.
      std::vector<ClosePair>& named = c.first_close_pairs;
      const bool again = !named.empty() && named.back().row == k.row && iwl - named.back().iwl <= 1;
      if (named.size() < InputMergeCounts::kNamedPairs && !again) named.push_back({k.row, g.iwl});
    }
  }

  BlockWriter& out_;
  std::vector<InputMergeCounts>& counts_;
  bool several_inputs_;
  std::array<Group, kWindow> window_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

MergeResult merge_inputs(const std::vector<PackedLineStore*>& stores, const MergeOptions& options,
                         const MergedBlockVisit& visit) {
  MergeResult result;
  result.inputs.resize(stores.size());
  TotalsFound totals;
  if (stores.size() > 1 && !options.keep_multiplet_totals) {
    totals = find_cross_input_totals(stores);
    result.totals = std::move(totals.totals);
  }
  totals.left_out.resize(stores.size());
  if (stores.size() == 1 && options.keep_duplicates) {
    std::vector<LineOrigin> origins;
    stores[0]->visit_blocks([&](const PackedLine* lines, const std::uint32_t* lines_of_input, std::size_t n) {
      origins.resize(n);
      for (std::size_t k = 0; k < n; ++k) origins[k] = {0, lines_of_input[k]};
      visit(lines, origins.data(), n);
    });
    return result;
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
  DuplicateFilter filter(out, result.inputs);
  // Each input's place in its IWL order, and its next line left out as a total.
  std::vector<std::size_t> ordinal(stores.size(), 0);
  std::vector<std::size_t> next_total(stores.size(), 0);
  // A line of no IWL group and without a line a step away (of any input) needs no rule: the one
  // before the current one is held until the next tells whether it is so.
  std::optional<Tagged> held;
  std::int64_t before_held = INT64_MIN;  // the IWL of the line before it
  const auto settle = [&](std::int64_t next_iwl) {
    if (!held) return;
    // In 64 bits, from an IWL (32 bits) only: no overflow at the ends.
    const std::int64_t iwl = held->line.iwl;
    if (before_held <= iwl - 2 && next_iwl >= iwl + 2) {
      if (!filter.empty()) filter.finish();
      out.add(*held);
    } else {
      filter.add(*held);
    }
    before_held = iwl;
  };
  const auto take = [&](std::size_t i) {
    const std::vector<std::size_t>& left_out = totals.left_out[i];
    if (next_total[i] < left_out.size() && left_out[next_total[i]] == ordinal[i]) {
      ++next_total[i];
    } else {
      const Tagged t{readers[i].line(), static_cast<std::uint32_t>(i), readers[i].origin(), false};
      if (options.keep_duplicates) {
        out.add(t);
      } else {
        settle(t.line.iwl);
        held = t;
      }
    }
    ++ordinal[i];
    readers[i].advance();
  };
  if (stores.size() == 1) {
    while (!readers[0].done()) take(0);
  }
  while (!next.empty() && stores.size() > 1) {
    const std::size_t i = next.top();
    next.pop();
    take(i);
    if (!readers[i].done()) next.push(i);
  }
  if (!options.keep_duplicates) {
    settle(INT64_MAX);
    filter.finish();
  }
  out.flush();
  return result;
}

}  // namespace linex::util
