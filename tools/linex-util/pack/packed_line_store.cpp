#include "linex-util/pack/packed_line_store.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>
#include <vector>

namespace linex::util {

namespace {

// IWL as an unsigned key in the same order.
std::uint32_t key_of(std::int32_t iwl) { return static_cast<std::uint32_t>(iwl) ^ 0x80000000u; }

// The least and the largest key of the lines of `blocks`.
template <typename Blocks>
std::pair<std::uint32_t, std::uint32_t> key_range(const Blocks& blocks) {
  std::uint32_t low = UINT32_MAX;
  std::uint32_t high = 0;
  for (const auto& b : blocks) {
    for (std::size_t i = 0; i < b.size; ++i) {
      const std::uint32_t k = key_of(b.lines[i].iwl);
      low = std::min(low, k);
      high = std::max(high, k);
    }
  }
  return {low, high};
}

// Where the lines of each digit go in each pass, at [pass * 2^digit_bits + digit]: the counts of
// every digit of every pass in one reading of the lines, turned into positions.
template <typename Blocks>
std::vector<std::size_t> digit_positions(const Blocks& blocks, std::uint32_t low, int digit_bits, int pass_count) {
  const std::uint32_t mask = (1u << digit_bits) - 1;
  const std::size_t digits = std::size_t{1} << digit_bits;
  std::vector<std::size_t> next(digits * static_cast<std::size_t>(pass_count));
  for (const auto& b : blocks) {
    for (std::size_t i = 0; i < b.size; ++i) {
      const std::uint32_t k = key_of(b.lines[i].iwl) - low;
      for (int pass = 0; pass < pass_count; ++pass) {
        ++next[static_cast<std::size_t>(pass) * digits + ((k >> (pass * digit_bits)) & mask)];
      }
    }
  }
  for (int pass = 0; pass < pass_count; ++pass) {
    std::size_t start = 0;
    for (std::size_t d = 0; d < digits; ++d) {
      std::size_t& n = next[static_cast<std::size_t>(pass) * digits + d];
      const std::size_t count = n;
      n = start;
      start += count;
    }
  }
  return next;
}

}  // namespace

void PackedLineStore::add(const PackedLine& line, std::uint32_t origin) {
  if (blocks_.empty() || blocks_.back().size == blocks_.back().capacity) {
    const std::size_t capacity = blocks_.empty() ? kFirstBlockLines : kBlockLines;
    blocks_.push_back({std::make_unique_for_overwrite<PackedLine[]>(capacity),
                       std::make_unique_for_overwrite<std::uint32_t[]>(capacity), 0, capacity});
  }
  Block& b = blocks_.back();
  b.origins[b.size] = origin;
  b.lines[b.size++] = line;
  if (size_ == 0) first_iwl_ = line.iwl;
  if (size_ > 0 && line.iwl < last_iwl_) sorted_ = false;
  last_iwl_ = line.iwl;
  ++size_;
}

void PackedLineStore::append(PackedLineStore&& other) {
  if (other.size_ == 0) return;
  if (size_ == 0) {
    *this = std::move(other);
    return;
  }
  sorted_ = sorted_ && other.sorted_ && last_iwl_ <= other.first_iwl_;
  last_iwl_ = other.last_iwl_;
  size_ += other.size_;
  std::move(other.blocks_.begin(), other.blocks_.end(), std::back_inserter(blocks_));
  other = PackedLineStore();
}

void PackedLineStore::shift_origins(std::uint32_t lines) {
  for (Block& b : blocks_) {
    for (std::size_t i = 0; i < b.size; ++i) b.origins[i] += lines;
  }
}

void PackedLineStore::sort() {
  if (sorted_) return;
  // A least-significant-digit radix sort on IWL less the smallest IWL: stable, a few passes
  // over the lines whatever their order, and only as many digits as the range of IWL needs
  // (a list over 300..3000 nm spans 23 bits: three passes).
  const std::pair<std::uint32_t, std::uint32_t> range = key_range(blocks_);
  const std::uint32_t low = range.first;
  const std::uint32_t high = range.second;
  const int bits = static_cast<int>(std::bit_width(high - low));
  constexpr int kMaxDigitBits = 11;
  const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const int digit_bits = passes == 0 ? 0 : (bits + passes - 1) / passes;
  const std::uint32_t mask = (1u << digit_bits) - 1;

  // The sorted lines go into full blocks, the last one holding the rest.
  std::vector<Block> other((size_ + kBlockLines - 1) / kBlockLines);
  for (std::size_t b = 0; b < other.size(); ++b) {
    const std::size_t n = std::min(kBlockLines, size_ - b * kBlockLines);
    other[b] = {std::make_unique_for_overwrite<PackedLine[]>(n), std::make_unique_for_overwrite<std::uint32_t[]>(n), n, n};
  }
  const std::size_t digits = std::size_t{1} << digit_bits;
  const int pass_count = std::max(passes, 1);
  std::vector<std::size_t> next = digit_positions(blocks_, low, digit_bits, pass_count);
  for (int pass = 0; pass < pass_count; ++pass) {
    const int shift = pass * digit_bits;
    std::size_t* const position = next.data() + static_cast<std::size_t>(pass) * digits;
    const auto digit = [&](const PackedLine& l) { return ((key_of(l.iwl) - low) >> shift) & mask; };
    for (const Block& b : blocks_) {
      for (std::size_t i = 0; i < b.size; ++i) {
        const std::size_t to = position[digit(b.lines[i])]++;
        other[to / kBlockLines].lines[to % kBlockLines] = b.lines[i];
        other[to / kBlockLines].origins[to % kBlockLines] = b.origins[i];
      }
    }
    // After the first pass both sets take the sorted layout: full blocks, the last one holding
    // the rest (the blocks the lines came in are reused where they are large enough).
    blocks_.swap(other);
    if (pass == 0) {
      other.resize(blocks_.size());
      for (std::size_t b = 0; b < other.size(); ++b) {
        const std::size_t n = blocks_[b].size;
        if (!other[b].lines || other[b].capacity < n) {
          other[b].lines = std::make_unique_for_overwrite<PackedLine[]>(n);
          other[b].origins = std::make_unique_for_overwrite<std::uint32_t[]>(n);
          other[b].capacity = n;
        }
        other[b].size = n;
      }
    }
  }
  sorted_ = true;
}

}  // namespace linex::util
