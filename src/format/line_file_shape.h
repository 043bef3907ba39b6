// The shape of a line file (the compact file, unit 12, and the full file, unit 14): what its size
// and a few of its bytes say about it, without reading it through.
//
// A line file is a sequential record file whose records all have one payload size, so it is a
// whole number of framed records of one size: 40 bytes for the compact file (length word 32, the
// 32-byte CLINE payload, length word 32) and 232 bytes for the full file (224-byte LINDAT). No
// run writes anything else into it. Hence:
//
//   - its whole records number size div record size, whatever its bytes (O(1) from the size);
//   - it is whole when its size is a multiple of the record size and its last record's two
//     length words both hold the payload size; anything else was torn by a killed run (a write
//     cut short leaves part of a record at the end, often one whose last bytes happen to look
//     like a length word, since a payload ends in many zero bytes);
//   - what a write cut short leaves after the whole records is the start of a record: the bytes
//     of its leading length word that are there hold that word's bytes.
//
// Pure functions over a size and bytes in memory; no system call. linex applies whole_end() at
// its connect (24) and records_past() after reading the header (32); linex-util check and repair
// apply the same rules and read every record's frame besides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/byte_order.h"
#include "format/line_records.h"
#include "format/record_frame.h"

namespace linex {

struct LineFileLayout {
  std::uint32_t payload_bytes = 0;  // the one payload size of the file's records

  // Bytes one framed record occupies.
  constexpr std::uint64_t record_bytes() const { return framed_size(payload_bytes); }
};

inline constexpr LineFileLayout kCompactLayout{static_cast<std::uint32_t>(CompactLine::kSize)};
inline constexpr LineFileLayout kFullLayout{static_cast<std::uint32_t>(FullLineArea::kSize)};
static_assert(kCompactLayout.record_bytes() == 40 && kFullLayout.record_bytes() == 232);

// Whole records in a line file of `size` bytes.
constexpr std::uint64_t whole_records(std::uint64_t size, LineFileLayout layout) {
  return size / layout.record_bytes();
}

// Bytes after the whole records: 0 in a whole file.
constexpr std::uint64_t bytes_after_whole_records(std::uint64_t size, LineFileLayout layout) {
  return size % layout.record_bytes();
}

// Offset of the last whole record's first byte; meaningful when the file holds one.
constexpr std::uint64_t last_record_offset(std::uint64_t size, LineFileLayout layout) {
  return (whole_records(size, layout) - 1) * layout.record_bytes();
}

// True when the framed record at `record` (layout.record_bytes() bytes) has both length words
// equal to the layout's payload size.
inline bool record_framed(const unsigned char* record, LineFileLayout layout) {
  const std::int64_t payload = layout.payload_bytes;
  return load_i32(record) == payload &&
         load_i32(record + kLengthWordBytes + layout.payload_bytes) == payload;
}

// linex's test of a line file at its connect: true when a file of `size` bytes is whole.
// `last_record` holds the file's last layout.record_bytes() bytes; it is not read for an empty
// file or one whose size is not a multiple of the record size.
inline bool whole_end(std::uint64_t size, const unsigned char* last_record, LineFileLayout layout) {
  if (bytes_after_whole_records(size, layout) != 0) return false;
  return size == 0 || record_framed(last_record, layout);
}

// True when the `n` bytes at `tail` (n < layout.record_bytes()) can be the start of a record of
// the layout, as a write cut short leaves it: every byte of the two length words that lies
// within the `n` bytes holds that word's byte. n == 0 is no tail at all, and true.
inline bool record_start(const unsigned char* tail, std::size_t n, LineFileLayout layout) {
  unsigned char word[kLengthWordBytes];
  encode_length_word(word, layout.payload_bytes);
  const std::size_t trailer_at = kLengthWordBytes + layout.payload_bytes;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < kLengthWordBytes && tail[i] != word[i]) return false;
    if (i >= trailer_at && tail[i] != word[i - trailer_at]) return false;
  }
  return true;
}

// The line count NLINES as a count of records: a negative NLINES counts none.
constexpr std::uint64_t counted_records(std::int32_t nlines) {
  return nlines < 0 ? 0 : static_cast<std::uint64_t>(nlines);
}

// True when a line file of `size` bytes holds whole records that NLINES does not count: a
// failed, stopped or killed run appended them, and a run appending behind them would leave the
// file out of step with the header. Fewer records than NLINES are not this (a pipeline may move
// line files away between runs).
constexpr bool records_past(std::uint64_t size, LineFileLayout layout, std::int32_t nlines) {
  return whole_records(size, layout) > counted_records(nlines);
}

}  // namespace linex
