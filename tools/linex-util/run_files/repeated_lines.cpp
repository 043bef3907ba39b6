#include "linex-util/run_files/repeated_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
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
    earliest.assign(entries.begin(), entries.end());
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

// same_energy_entries() of each TABLOG index, computed once for each index asked for: a file's
// lines share a few thousand energies, and below about 435 cm^-1 each band is a search.
class EnergySpans {
 public:
  EnergySpans() : spans_(std::size_t{1} << 16), known_(std::size_t{1} << 16, 0) {}
  const TablogSpan& operator()(std::uint16_t ixen) {
    if (!known_[ixen]) {
      spans_[ixen] = same_energy_entries(ixen);
      known_[ixen] = 1;
    }
    return spans_[ixen];
  }

 private:
  std::vector<TablogSpan> spans_;
  std::vector<std::uint8_t> known_;
};

// Decides each record of the middle of three consecutive IWL groups against all three.
class RepeatFinder {
 public:
  explicit RepeatFinder(std::vector<RepeatedLine>& out) : out_(out) {}

  void add(std::int32_t iwl, const Entry& e) {
    if (window_.empty() || window_.back().iwl != iwl) {
      if (!window_.empty()) window_.back().seal();
      if (window_.size() >= 2) decide(window_.size() - 2);
      // The group that leaves the window lends its vectors to the next one: no allocation per
      // IWL once the window has filled.
      Group next;
      if (window_.size() == 3) {
        next = std::move(window_.front());
        window_.pop_front();
        next.entries.clear();
      }
      next.iwl = iwl;
      window_.push_back(std::move(next));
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
      const TablogSpan energies = spans_(e.ixen);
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
  EnergySpans spans_;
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

// The stored fields a key is made of, as the record holds them.
struct KeyFields {
  std::uint64_t wlvacd = 0;  // bits of the float64
  std::uint32_t enlo = 0;    // bits of the float32
  std::int32_t ispx = 0;

  static KeyFields of(const unsigned char* payload) {
    return {load_le64(payload + FullLineArea::kWlvacd), load_le32(payload + FullLineArea::kEnlo),
            load_i32(payload + FullLineArea::kIspx)};
  }
  bool operator==(const KeyFields&) const = default;

  double wavelength() const { return std::bit_cast<double>(wlvacd); }
  float energy() const { return std::bit_cast<float>(enlo); }

  LineKey key() const {
    LineKey k;
    k.ispx = ispx;
    k.comparable = iwl_of(wavelength(), k.iwl) && find_tablog_index(static_cast<double>(energy()), k.ixen);
    return k;
  }

  // find_iwl()'s IWL, without its exp where the wavelength lies within a quarter step of an
  // IWL's, as every one linex writes does (within some 1e-9 steps): find_iwl() takes that IWL.
  static bool iwl_of(double wl, std::int32_t& iwl) {
    if (wl > 0.0 && std::isfinite(wl)) {
      const double x = std::log(wl) / kWlstep;
      const double nearest = std::nearbyint(x);
      if (std::fabs(x - nearest) < 0.25) {
        iwl = static_cast<std::int32_t>(nearest);  // |x| < 1.5e9: within int32
        return true;
      }
    }
    double packed_nm = 0.0;
    return find_iwl(wl, iwl, packed_nm);
  }
  // Whether key() is comparable, mostly without its logarithms.
  bool comparable() const {
    const double wl = wavelength();
    const double e = static_cast<double>(energy());
    if (!(wl > 0.0) || !std::isfinite(wl)) return false;
    if (e == 0.0 || (e >= 1e-15 && e <= 1e15)) return true;  // well inside TABLOG's range
    std::uint16_t ixen = 0;
    return find_tablog_index(e, ixen);
  }
};

// A list run k >= 2 times over, and nothing else: the records are k equal blocks, the first of
// them comparable and in wavelength order up to the first fall, which starts the second.
// find_repeats() gives then exactly these facts, here found by comparing the stored fields
// instead of sorting: the finding where it is most often made costs a comparison a record.
std::optional<RepeatFacts> run_again(const std::vector<KeyFields>& fields) {
  std::size_t length = 0;
  for (std::size_t k = 1; k < fields.size() && length == 0; ++k) {
    if (fields[k].wavelength() < fields[k - 1].wavelength()) length = k;
  }
  if (length == 0 || fields.size() % length != 0) return std::nullopt;
  for (std::size_t k = 0; k < length; ++k) {
    if (!fields[k].comparable()) return std::nullopt;
  }
  for (std::size_t k = length; k < fields.size(); ++k) {
    if (!(fields[k] == fields[k - length])) return std::nullopt;
  }
  RepeatFacts facts;
  facts.stretches = fields.size() / length;
  facts.repeats = fields.size() - length;
  facts.block = RepeatedBlock{length + 1, fields.size(), 1, length, facts.stretches};
  // The earliest record of each named repeat's line: the first that is one line with it.
  for (std::size_t i = 0; i < std::min<std::size_t>(check_words::kNamedRepeats, length); ++i) {
    const LineKey key = fields[i].key();
    std::size_t q = 0;
    while (!same_line(fields[q].key(), key)) ++q;
    facts.first.push_back({length + i + 1, q + 1});
  }
  return facts;
}

}  // namespace

LineKey full_line_key(const unsigned char* payload) { return KeyFields::of(payload).key(); }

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
  std::vector<KeyFields> fields;
  fields.reserve(static_cast<std::size_t>(records));
  SequentialRecordStream stream(*full.file, {FullLineArea::kSize});
  Progress progress("looking for repeated lines in " + full.path, full.file->size(), full.file->size());
  SequentialRecordStream::Record r;
  while (fields.size() < records && stream.next(r)) {
    fields.push_back(KeyFields::of(r.payload));
    if (fields.size() % (1u << 16) == 0) progress.update(stream.offset());
  }
  if (auto again = run_again(fields)) return *again;
  std::vector<LineKey> keys;
  keys.reserve(fields.size());
  for (const KeyFields& f : fields) keys.push_back(f.key());
  fields = {};
  return find_repeats(keys);
}

}  // namespace linex::util
