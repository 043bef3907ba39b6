#include "linex-util/run_files/repeated_lines.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <queue>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/tablog_index.h"
#include "linex-util/common/check_words.h"
#include "linex-util/common/progress.h"
#include "linex-util/run_files/record_stream.h"

namespace linex::util {

namespace {

// A record of one IWL group: what it is compared by besides its IWL, and where it lies.
struct Entry {
  std::int32_t ispx = 0;
  std::uint16_t ixen = 0;
  std::uint32_t stretch = 0;
  std::uint32_t record = 0;  // from 0

  bool operator<(const Entry& o) const {
    return ispx != o.ispx ? ispx < o.ispx : ixen != o.ixen ? ixen < o.ixen : record < o.record;
  }
};

// The records of one IWL and, once the group is whole, the earliest record of each species and
// lower-energy entry, sorted.
struct Group {
  std::int32_t iwl = 0;
  std::vector<Entry> entries;
  std::vector<Entry> earliest;

  void seal() {
    earliest = entries;
    std::sort(earliest.begin(), earliest.end());
    earliest.erase(std::unique(earliest.begin(), earliest.end(),
                               [](const Entry& a, const Entry& b) { return a.ispx == b.ispx && a.ixen == b.ixen; }),
                   earliest.end());
  }

  // The earliest record of species `ispx` whose lower-energy entry lies in `energies`, or
  // nothing when there is none.
  const Entry* earliest_of(std::int32_t ispx, TablogSpan energies) const {
    const Entry* first = nullptr;
    for (auto it = std::lower_bound(earliest.begin(), earliest.end(), Entry{ispx, energies.low, 0, 0});
         it != earliest.end() && it->ispx == ispx && it->ixen <= energies.high; ++it) {
      if (first == nullptr || it->record < first->record) first = &*it;
    }
    return first;
  }
};

// Decides each record of the middle of three consecutive IWL groups against all three.
class RepeatFinder {
 public:
  explicit RepeatFinder(std::vector<RepeatedLine>& out) : out_(out) {}

  void add(std::int32_t iwl, const Entry& e) {
    if (window_.empty() || window_.back().iwl != iwl) {
      if (!window_.empty()) window_.back().seal();
      if (window_.size() >= 2) decide(window_.size() - 2);
      if (window_.size() == 3) window_.pop_front();
      window_.push_back({iwl, {}, {}});
    }
    window_.back().entries.push_back(e);
  }

  void finish() {
    if (!window_.empty()) window_.back().seal();
    if (window_.size() >= 2) decide(window_.size() - 2);
    if (!window_.empty()) decide(window_.size() - 1);
  }

 private:
  void decide(std::size_t at) {
    const Group& g = window_[at];
    for (const Entry& e : g.entries) {
      const TablogSpan energies = same_energy_entries(e.ixen);
      const Entry* first = nullptr;
      for (const Group& other : window_) {
        // In 64 bits: no wrap-around at the ends of the IWL range.
        if (std::llabs(std::int64_t{other.iwl} - std::int64_t{g.iwl}) > kSameLineIwlSteps) continue;
        const Entry* f = other.earliest_of(e.ispx, energies);
        if (f != nullptr && (first == nullptr || f->record < first->record)) first = f;
      }
      // The earliest record of the line lies in an earlier stretch: a later run repeated it.
      if (first != nullptr && first->stretch < e.stretch) out_.push_back({e.record + 1u, first->record + 1u});
    }
  }

  std::vector<RepeatedLine>& out_;
  std::deque<Group> window_;
};

// The comparable records of one stretch, in file order.
struct Stretch {
  std::uint32_t next = 0, end = 0;
};

// The stretches of `keys`: a new one starts where the IWL falls below that of the comparable
// record before it.
std::vector<Stretch> stretches_of(const std::vector<LineKey>& keys) {
  std::vector<Stretch> stretches;
  std::int32_t previous = 0;
  for (std::uint32_t k = 0; k < keys.size(); ++k) {
    if (!keys[k].comparable) continue;
    if (stretches.empty() || keys[k].iwl < previous) stretches.push_back({k, k});
    stretches.back().end = k + 1;
    previous = keys[k].iwl;
  }
  return stretches;
}

// The repeats as one block repeating an earlier one, when they are that: contiguous records
// a..b, the first of which repeats record c. When the earlier block ends before a (a list run
// twice, perhaps with another between), record a + i repeats record c + i; when it reaches a
// (run three times and more), record a + i repeats record c + i mod (a - c).
std::optional<RepeatedBlock> block_of(const std::vector<RepeatedLine>& repeats, const std::vector<LineKey>& keys) {
  if (repeats.empty()) return std::nullopt;
  const std::uint64_t a = repeats.front().record, b = repeats.back().record;
  const std::uint64_t c = repeats.front().earlier;
  const std::uint64_t length = repeats.size();
  const std::uint64_t period = std::min(a - c, length);
  if (b - a + 1 != length || length % period != 0) return std::nullopt;
  for (std::uint64_t j = a; j <= b; ++j) {
    if (!same_line(keys[j - 1], keys[c + (j - a) % period - 1])) return std::nullopt;
  }
  return RepeatedBlock{a, b, c, c + period - 1, length / period + 1};
}

}  // namespace

LineKey full_line_key(const unsigned char* payload) {
  LineKey key;
  key.ispx = load_i32(payload + FullLineArea::kIspx);
  double packed_nm = 0.0;
  key.comparable = find_iwl(load_f64(payload + FullLineArea::kWlvacd), key.iwl, packed_nm) &&
                   find_tablog_index(static_cast<double>(load_f32(payload + FullLineArea::kEnlo)), key.ixen);
  return key;
}

bool same_line(const LineKey& a, const LineKey& b) {
  if (!a.comparable || !b.comparable || a.ispx != b.ispx) return false;
  if (std::llabs(std::int64_t{a.iwl} - std::int64_t{b.iwl}) > kSameLineIwlSteps) return false;
  const TablogSpan energies = same_energy_entries(a.ixen);
  return energies.low <= b.ixen && b.ixen <= energies.high;
}

RepeatFacts find_repeats(const std::vector<LineKey>& keys) {
  RepeatFacts facts;
  std::vector<Stretch> stretches = stretches_of(keys);
  facts.stretches = stretches.size();
  if (stretches.size() < 2) return facts;  // one run's lines: nothing to repeat
  // The stretches merged by IWL (the earlier stretch first among equal IWLs), group by group.
  const auto later = [&](std::uint32_t x, std::uint32_t y) {
    const std::int32_t ix = keys[stretches[x].next].iwl, iy = keys[stretches[y].next].iwl;
    return ix != iy ? ix > iy : x > y;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(later)> next(later);
  for (std::uint32_t s = 0; s < stretches.size(); ++s) next.push(s);
  std::vector<RepeatedLine> repeats;
  RepeatFinder finder(repeats);
  while (!next.empty()) {
    const std::uint32_t s = next.top();
    next.pop();
    Stretch& st = stretches[s];
    const LineKey& k = keys[st.next];
    finder.add(k.iwl, {k.ispx, k.ixen, s, st.next});
    do {
      ++st.next;
    } while (st.next < st.end && !keys[st.next].comparable);
    if (st.next < st.end) next.push(s);
  }
  finder.finish();
  std::sort(repeats.begin(), repeats.end(),
            [](const RepeatedLine& x, const RepeatedLine& y) { return x.record < y.record; });
  facts.repeats = repeats.size();
  facts.first.assign(repeats.begin(), repeats.begin() + static_cast<std::ptrdiff_t>(std::min(repeats.size(), check_words::kNamedRepeats)));
  facts.block = block_of(repeats, keys);
  return facts;
}

RepeatFacts inspect_repeats(const OpenedFile& full, std::uint64_t records) {
  std::vector<LineKey> keys;
  keys.reserve(static_cast<std::size_t>(records));
  SequentialRecordStream stream(*full.file, {FullLineArea::kSize});
  Progress progress("looking for repeated lines in " + full.path, full.file->size(), full.file->size());
  SequentialRecordStream::Record r;
  while (keys.size() < records && stream.next(r)) {
    keys.push_back(full_line_key(r.payload));
    if (keys.size() % (1u << 16) == 0) progress.update(stream.offset());
  }
  return find_repeats(keys);
}

}  // namespace linex::util
