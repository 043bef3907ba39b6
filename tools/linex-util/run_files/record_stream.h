// Streaming readers of the pipeline's binary files: a file is read front to back in large
// blocks through pread, and its records are handed out one at a time from the block in memory.
// Memory stays at one block per stream whatever the file's size.
//
// Only the bytes the file held when it was opened are read (an InputFile's size): records a
// running program appends meanwhile are not seen. A file that shrinks while being read is a
// DataError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/run_files/input_file.h"

namespace linex::util {

// Where the framing of a sequential record file first goes wrong.
struct FramingFault {
  enum class Kind {
    kShortLengthWord,  // fewer than 4 bytes left where a length word should start
    kNegativeLength,   // a negative leading length word (a split record)
    kBeyondEnd,        // the record claims more bytes than the file holds
    kUnexpectedSize,   // a payload size the file's kind does not have
    kTrailerMismatch,  // the trailing length word differs from the leading one
  };
  Kind kind = Kind::kShortLengthWord;
  std::uint64_t record = 0;  // number of the faulty record, from 1
  std::uint64_t offset = 0;  // byte offset of its leading length word
  std::uint64_t left = 0;    // bytes from that offset to the end of the file
  std::int32_t length = 0;   // its leading length word (not for kShortLengthWord)
  std::int32_t trailer = 0;  // its trailing length word (kTrailerMismatch)
  // The file ends inside a length word, or inside a record whose length word has a size the
  // file's kind allows: the mark of a write cut short.
  bool torn = false;

  // "record 3 (byte 80): length word 32 but only 20 bytes follow it"; `expected` is the list of
  // payload sizes the stream was given.
  std::string describe(const std::vector<std::size_t>& expected) const;
};

// The records of a sequential record file (length word, payload, length word) whose payloads
// have one of `payload_sizes` (empty: any size), in order, until the end of the file or the
// first framing fault.
class SequentialRecordStream {
 public:
  SequentialRecordStream(const InputFile& file, std::vector<std::size_t> payload_sizes);

  struct Record {
    // Valid until the next call of next(). Null for a record too large to hold in a block,
    // which only a stream that accepts any payload size meets; its framing is still checked.
    const unsigned char* payload = nullptr;
    std::size_t size = 0;
  };

  // The next record; false at the end of the file or at a framing fault (see fault()).
  bool next(Record& record);

  // Whole, correctly framed records handed out so far, and the byte offset after the last.
  std::uint64_t records() const { return records_; }
  std::uint64_t offset() const { return offset_; }
  const std::optional<FramingFault>& fault() const { return fault_; }
  const std::vector<std::size_t>& payload_sizes() const { return payload_sizes_; }

 private:
  bool allowed(std::uint64_t payload) const;
  bool stop(FramingFault fault);
  // Makes at least `need` bytes from offset_ on available in the block (need <= capacity).
  void fill(std::size_t need);

  const InputFile& file_;
  std::vector<std::size_t> payload_sizes_;
  std::vector<unsigned char> block_;
  std::size_t begin_ = 0;           // block index of the byte at offset_
  std::size_t end_ = 0;             // block index after the last byte read
  std::uint64_t offset_ = 0;
  std::uint64_t records_ = 0;
  std::optional<FramingFault> fault_;
};

// The 16-byte records of a packed line list, a block at a time. A trailing part of a record
// (a size that is not a multiple of 16) is never handed out.
class PackedRecordStream {
 public:
  explicit PackedRecordStream(const InputFile& file);

  // The next run of whole records: `count` records of 16 bytes from `records` on, valid until
  // the next call. False when no whole record is left.
  bool next(const unsigned char*& records, std::size_t& count);

  // Byte offset after the last record handed out.
  std::uint64_t offset() const { return offset_; }

 private:
  const InputFile& file_;
  std::vector<unsigned char> block_;
  std::uint64_t offset_ = 0;
};

}  // namespace linex::util
