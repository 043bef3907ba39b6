// The packed lines of all inputs, kept in input order in blocks of 16-byte records (memory grows
// by one block at a time, and no growing array is ever copied), then sorted by IWL, lines of
// equal IWL keeping the order in which they were added. Each line carries its origin, the line of
// its input it was read from, which moves with it through the sort (4 bytes a line), so that a
// line left out later takes its origin with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "format/line_records.h"

namespace linex::util {

class PackedLineStore {
 public:
  static constexpr std::size_t kBlockLines = 1 << 16;  // 1 MiB of records
  // The first block of a store is smaller: a list of a few lines costs a few kilobytes.
  static constexpr std::size_t kFirstBlockLines = 1 << 10;

  // `origin`: the 1-based line of the input the line was read from.
  void add(const PackedLine& line, std::uint32_t origin = 0);

  // Adds `lines` to the origin of every line (a later part of an input read on its own, which
  // counted its lines from its own start).
  void shift_origins(std::uint32_t lines);

  // Moves the lines of `other` behind these, as if they had been added here.
  void append(PackedLineStore&& other);

  std::size_t size() const { return size_; }

  // Sorts by IWL, stably. While sorting, the store holds twice its lines (32 bytes per line).
  void sort();

  // Calls `visit(lines, count)` for each block in order, after sort() in IWL order; or
  // `visit(lines, origins, count)`.
  template <typename Visit>
  void visit_blocks(Visit&& visit) const {
    for (const Block& b : blocks_) {
      if constexpr (std::is_invocable_v<Visit, const PackedLine*, std::size_t>) {
        visit(b.lines.get(), b.size);
      } else {
        visit(b.lines.get(), b.origins.get(), b.size);
      }
    }
  }

  // Where a line lies in the store, as a Reader found it; valid until lines are added or sorted.
  struct Position {
    std::size_t block = 0;
    std::size_t index = 0;
  };
  PackedLine& at(Position p) { return blocks_[p.block].lines[p.index]; }

  // Reading the lines one at a time, in order.
  class Reader {
   public:
    explicit Reader(const PackedLineStore& store) : store_(&store) { settle(); }
    // The current line; only while !done().
    const PackedLine& line() const { return store_->blocks_[block_].lines[index_]; }
    std::uint32_t origin() const { return store_->blocks_[block_].origins[index_]; }
    bool done() const { return block_ == store_->blocks_.size(); }
    Position position() const { return {block_, index_}; }
    void advance() {
      ++index_;
      settle();
    }

   private:
    void settle() {
      while (block_ < store_->blocks_.size() && index_ == store_->blocks_[block_].size) {
        ++block_;
        index_ = 0;
      }
    }
    const PackedLineStore* store_;
    std::size_t block_ = 0;
    std::size_t index_ = 0;
  };

 private:
  struct Block {
    std::unique_ptr<PackedLine[]> lines;
    std::unique_ptr<std::uint32_t[]> origins;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  bool sorted_ = true;  // every line came in IWL order
  std::int32_t first_iwl_ = 0;
  std::int32_t last_iwl_ = 0;
};

}  // namespace linex::util
