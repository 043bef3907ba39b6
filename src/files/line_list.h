// Reads of the line list file (unit 11): a direct record file of 16-byte records, record r
// (from 1) at byte offset 16(r - 1), no framing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/unit.h"
#include "format/line_records.h"

namespace linex {

class LineList {
 public:
  // The scan's transfers from the line list, in bytes: the first read-ahead of a scan takes
  // kFirstTransferBytes, each further one twice the one before, up to kTransferBytes. A narrow
  // window is read in a few small transfers, and reading never runs past the window's end by
  // more than the last transfer; a wide window is read in large ones.
  static constexpr std::size_t kFirstTransferBytes = 8192;
  static constexpr std::size_t kTransferBytes = 131072;
  static constexpr std::size_t kBlockRecords = kTransferBytes / PackedLine::kSize;

  void attach(Unit& unit) { unit_ = &unit; }

  // Ordinary read of the IWL (first 4 bytes) of record r; raises a failure (25, 36, 39).
  std::int32_t read_iwl(std::int64_t r);

  // Status read of the IWL of record r: 0 with *iwl set, or the error number (25, 36, 39).
  // Never reports; the unit stays usable.
  int status_read_iwl(std::int64_t r, std::int32_t* iwl);

  // The number of records in the file, an incomplete last one included, from its size. Raises 39
  // when the size cannot be found and 37 when the count passes 2147483647.
  std::int32_t records_by_size();

  // Records in memory for a forward scan: `count` (>= 1) records from the scan's record r on,
  // 16 bytes each, at `bytes`.
  struct Block {
    const unsigned char* bytes = nullptr;
    std::int64_t count = 0;
  };

  // The records from r (1 <= r <= last) on, for a forward scan that ends at `last` at the
  // latest. Reads ahead in transfers of at most kTransferBytes, never beyond record `last`. A
  // failure is raised exactly as a single-record read of r would raise it.
  Block scan_block(std::int64_t r, std::int64_t last);

 private:
  // Reads record r into `out`; the bytes of an incomplete last record beyond the end of the
  // file read as zeros. Returns 0 or the error number, with *sys_errno for 39.
  int read_record(std::int64_t r, unsigned char* out, int* sys_errno);

  Unit* unit_ = nullptr;
  std::array<unsigned char, PackedLine::kSize> record_{};
  std::array<unsigned char, kTransferBytes> block_;  // bytes beyond block_count_ records are never read
  std::int64_t block_first_ = 0;  // record number of block_[0]
  std::int64_t block_count_ = 0;  // whole or zero-completed records in block_
  std::int64_t next_records_ = kFirstTransferBytes / PackedLine::kSize;  // of the next read-ahead
};

}  // namespace linex
