// The packed lines of all inputs, kept in input order in blocks of 16-byte records (memory grows
// by one block at a time, and no growing array is ever copied), then sorted by IWL, lines of
// equal IWL keeping the order in which they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/line_records.h"

namespace linex::util {

class PackedLineStore {
 public:
  static constexpr std::size_t kBlockLines = 1 << 16;  // 1 MiB of records

  void add(const PackedLine& line);

  std::size_t size() const { return size_; }

  // Sorts by IWL, stably. While sorting, the store holds twice its lines (32 bytes per line).
  void sort();

  // Calls `visit(lines, count)` for each block in order, after sort() in IWL order.
  template <typename Visit>
  void visit_blocks(Visit&& visit) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) visit(blocks_[b].get(), block_size(b));
  }

 private:
  using Blocks = std::vector<std::unique_ptr<PackedLine[]>>;

  std::size_t block_size(std::size_t b) const { return b + 1 < blocks_.size() ? kBlockLines : size_ - b * kBlockLines; }

  Blocks blocks_;
  std::size_t size_ = 0;
  bool sorted_ = true;  // every line added so far came in IWL order
  std::int32_t last_iwl_ = 0;
};

}  // namespace linex::util
