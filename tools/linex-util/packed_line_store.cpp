#include "linex-util/packed_line_store.h"

#include <algorithm>
#include <array>
#include <bit>

namespace linex::util {

namespace {

// IWL as an unsigned key in the same order.
std::uint32_t key_of(std::int32_t iwl) { return static_cast<std::uint32_t>(iwl) ^ 0x80000000u; }

}  // namespace

void PackedLineStore::add(const PackedLine& line) {
  const std::size_t at = size_ % kBlockLines;
  if (at == 0) blocks_.push_back(std::make_unique_for_overwrite<PackedLine[]>(kBlockLines));
  blocks_.back()[at] = line;
  if (size_ > 0 && line.iwl < last_iwl_) sorted_ = false;
  last_iwl_ = line.iwl;
  ++size_;
}

void PackedLineStore::sort() {
  if (sorted_) return;
  // A least-significant-digit radix sort on IWL less the smallest IWL: stable, a few passes
  // over the lines whatever their order, and only as many digits as the range of IWL needs
  // (a list over 300..3000 nm spans 23 bits: three passes).
  std::uint32_t low = UINT32_MAX;
  std::uint32_t high = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    for (std::size_t i = 0; i < block_size(b); ++i) {
      const std::uint32_t k = key_of(blocks_[b][i].iwl);
      low = std::min(low, k);
      high = std::max(high, k);
    }
  }
  const int bits = static_cast<int>(std::bit_width(high - low));
  constexpr int kMaxDigitBits = 11;
  const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
  if (passes == 0) return;
  const int digit_bits = (bits + passes - 1) / passes;
  const std::uint32_t mask = (1u << digit_bits) - 1;

  Blocks other(blocks_.size());
  for (auto& block : other) block = std::make_unique_for_overwrite<PackedLine[]>(kBlockLines);
  std::vector<std::size_t> next(std::size_t{1} << digit_bits);
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = pass * digit_bits;
    const auto digit = [&](const PackedLine& l) { return ((key_of(l.iwl) - low) >> shift) & mask; };
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      for (std::size_t i = 0; i < block_size(b); ++i) ++next[digit(blocks_[b][i])];
    }
    std::size_t start = 0;
    for (std::size_t& n : next) {
      const std::size_t count = n;
      n = start;
      start += count;
    }
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      for (std::size_t i = 0; i < block_size(b); ++i) {
        const PackedLine& l = blocks_[b][i];
        const std::size_t to = next[digit(l)]++;
        other[to / kBlockLines][to % kBlockLines] = l;
      }
    }
    blocks_.swap(other);
  }
  sorted_ = true;
}

}  // namespace linex::util
