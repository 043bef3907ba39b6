/*
 * Walks a file from front to back through one reusable buffer and hands out pointers into it. In
 * the framed reader, next() decodes the leading length word, tests it against the bytes left and
 * the accepted sizes, loads the record with fill(), compares the trailing word and only then
 * advances. stop() keeps the first fault, after which next() returns false for good. While the
 * block holds unread bytes, the one at begin_ is the file's byte at offset_, so the two must
 * advance together. The packed reader has no framing to check and loads as many whole records as
 * fit.
 */
#include "linex-util/run_files/record_stream.h"

#include <algorithm>
#include <cstring>

#include "format/line_records.h"
#include "format/record_frame.h"

namespace linex::util {

namespace {

// Bytes moved by one read: large enough that the cost of the call vanishes next to copying the
// bytes, small enough to stay in the processor's cache while its records are examined.
constexpr std::size_t kBlockBytes = 256 * 1024;

// Joins the sizes for a message: 16, 32 and 48 become "16, 32 or 48".
std::string sizes_text(const std::vector<std::size_t>& sizes) {
  std::string s;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i > 0) s += i + 1 == sizes.size() ? " or " : ", ";
    s += std::to_string(sizes[i]);
  }
  return s;
}

}  // namespace

std::string FramingFault::describe(const std::vector<std::size_t>& expected) const {
  const std::string where = "record " + std::to_string(record) + " (byte " + std::to_string(offset) + "): ";
  switch (kind) {
    case Kind::kShortLengthWord:
      return where + "only " + std::to_string(left) + " bytes left for a length word";
    case Kind::kNegativeLength:
      return where + "negative length word " + std::to_string(length);
    case Kind::kBeyondEnd:
      // `left` counts from the length word itself, so 24 bytes left are reported as 20 following
      // it. The subtraction cannot wrap, because next() rules out fewer than 4 bytes before it
      // decodes a length.
      return where + "length word " + std::to_string(length) + " but only " +
             std::to_string(left - kLengthWordBytes) + " bytes follow it";
    case Kind::kUnexpectedSize:
      return where + "payload of " + std::to_string(length) + " bytes, expected " + sizes_text(expected);
    case Kind::kTrailerMismatch:
      return where + "length word " + std::to_string(length) + " before the payload but " +
             std::to_string(trailer) + " after it";
  }
  return where;
}

SequentialRecordStream::SequentialRecordStream(const InputFile& file, std::vector<std::size_t> payload_sizes)
    : file_(file), payload_sizes_(std::move(payload_sizes)) {
  // A small file needs no more than its own size.
  std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, file.size()));
  // Any listed size fits with its framing, even when the file is smaller, so a stream given sizes
  // never hands out a null payload.
  for (const std::size_t n : payload_sizes_) {
    capacity = std::max(capacity, static_cast<std::size_t>(framed_size(n)));
  }
  block_.resize(capacity);
}

bool SequentialRecordStream::allowed(std::uint64_t payload) const {
  return payload_sizes_.empty() ||
         std::find(payload_sizes_.begin(), payload_sizes_.end(), payload) != payload_sizes_.end();
}

// Takes the position from the stream's state, so it must run before offset_ and records_ advance.
// The false it returns is passed on as the result of next().
bool SequentialRecordStream::stop(FramingFault fault) {
  fault.record = records_ + 1;
  fault.offset = offset_;
  fault.left = file_.size() - offset_;
  fault_ = fault;
  return false;
}

void SequentialRecordStream::fill(std::size_t need) {
  if (end_ - begin_ >= need) return;
  // Moving the unread bytes to the front frees the rest of the block and invalidates payload
  // pointers handed out before. With 10 unread bytes at index 90 of a 100-byte block, they move to
  // index 0 and up to 90 more are read from offset_ + 10. The read is clipped to the file's size,
  // so callers first check that `need` bytes are left.
  std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const std::uint64_t at = offset_ + end_;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size() - end_, file_.size() - at));
  file_.read_exactly_at(at, block_.data() + end_, n);
  end_ += n;
}

bool SequentialRecordStream::next(Record& record) {
  if (fault_) return false;
  const std::uint64_t left = file_.size() - offset_;
  if (left == 0) return false;
  using Kind = FramingFault::Kind;
  if (left < kLengthWordBytes) return stop({.kind = Kind::kShortLengthWord, .torn = true});
  fill(kLengthWordBytes);
  const LengthWord leading = decode_length_word(block_.data() + begin_);
  if (leading.continued()) return stop({.kind = Kind::kNegativeLength, .length = leading.value});
  const std::uint64_t payload = leading.length();
  const std::uint64_t framed = framed_size(payload);
  // Tested before the size check, so that a record running past the end is reported as such
  // whatever its length; the accepted sizes only decide whether it counts as torn.
  if (left < framed) {
    return stop({.kind = Kind::kBeyondEnd, .length = leading.value, .torn = allowed(payload)});
  }
  if (!allowed(payload)) return stop({.kind = Kind::kUnexpectedSize, .length = leading.value});

  unsigned char* payload_bytes = nullptr;
  unsigned char* trailer = nullptr;
  unsigned char far_trailer[kLengthWordBytes];
  if (framed <= block_.size()) {
    fill(static_cast<std::size_t>(framed));
    payload_bytes = block_.data() + begin_ + kLengthWordBytes;
    trailer = payload_bytes + payload;
  } else {
    // Larger than a block (any payload size accepted): only its framing is read.
    file_.read_exactly_at(offset_ + kLengthWordBytes + payload, far_trailer, sizeof far_trailer);
    trailer = far_trailer;
    // The buffered bytes belong to positions before the next record, so the block is marked empty
    // and the next fill() reads afresh from the new offset_.
    end_ = begin_ = 0;
  }
  if (!trailer_matches(trailer, leading)) {
    return stop({.kind = Kind::kTrailerMismatch, .length = leading.value, .trailer = load_i32(trailer)});
  }
  // Reached only when both length words agree; after a fault offset_ still points at the start of
  // the faulty record.
  if (payload_bytes != nullptr) begin_ += static_cast<std::size_t>(framed);
  offset_ += framed;
  ++records_;
  record.payload = payload_bytes;
  record.size = static_cast<std::size_t>(payload);
  return true;
}

PackedRecordStream::PackedRecordStream(const InputFile& file)
    : file_(file),
      block_(std::max<std::size_t>(PackedLine::kSize,
                                   static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, file.size())))) {}

bool PackedRecordStream::next(const unsigned char*& records, std::size_t& count) {
  // Rounds down: 40 bytes left give 2 records, and the last 8 bytes are not read.
  const std::uint64_t whole = (file_.size() - offset_) / PackedLine::kSize;
  if (whole == 0) return false;
  // A full block of 256 KiB carries 16384 records of 16 bytes.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(whole, block_.size() / PackedLine::kSize));
  file_.read_exactly_at(offset_, block_.data(), count * PackedLine::kSize);
  offset_ += count * PackedLine::kSize;
  records = block_.data();
  return true;
}

}  // namespace linex::util
