/*
 * Tells which kind of pipeline file a path holds, by name or by its first record, and hands its
 * records one by one to a visitor. RecordInput opens the file once and takes one of two ways: a
 * regular file goes to the *_of helpers, which can read it again from the start, and anything else
 * goes through Ahead, whose bytes pass only once. On a stream, empty() and guess_kind() look
 * without consuming, so they must come before the read functions, which use the bytes up. The free
 * functions each open a RecordInput of their own and forward to it.
 */
#include "linex-util/run_files/record_file.h"

#include <algorithm>
#include <cstring>

#include "format/byte_order.h"
#include "format/line_records.h"
#include "format/record_frame.h"
#include "format/run_header.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/record_stream.h"

namespace linex::util {

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "list";
    case FileKind::kCompact: return "compact";
    case FileKind::kFull: return "full";
    case FileKind::kHeader: return "header";
  }
  return "?";
}

const char* kind_description(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "packed line list (fort.11)";
    case FileKind::kCompact: return "compact line file (fort.12)";
    case FileKind::kFull: return "full line file (fort.14)";
    case FileKind::kHeader: return "run header file (fort.93)";
  }
  return "?";
}

std::optional<FileKind> kind_by_default_name(const std::string& path) {
  const struct {
    const char* name;
    FileKind kind;
  } kNames[] = {{"fort.11", FileKind::kList}, {"fort.12", FileKind::kCompact}, {"fort.14", FileKind::kFull},
                {"fort.93", FileKind::kHeader}};
  // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name. "runs/a/fort.12" gives "fort.12"; a path ending in a slash gives an empty name, which
  // matches nothing.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (const auto& n : kNames) {
    if (name == n.name) return n.kind;
  }
  return std::nullopt;
}

namespace {

// What a stream is read in, and the most bytes of it looked ahead for its first record.
constexpr std::size_t kStreamBlock = 256 * 1024;
constexpr std::uint64_t kMostLookedAhead = 1 << 20;

// The payload size alone decides. A first record framed correctly but of another size is an error
// even when the file size is a multiple of 16, which is why the message points to --kind list.
FileKind kind_of_payload(const std::string& path, std::uint64_t n) {
  if (n == CompactLine::kSize) return FileKind::kCompact;
  if (n == FullLineArea::kSize) return FileKind::kFull;
  if (n == RunHeader::kReadSize || n == RunHeader::kWrittenSize) return FileKind::kHeader;
  throw DataError(path + ": a sequential record file whose first record has a payload of " + std::to_string(n) +
                  " bytes, which is none of the kinds dump reads (compact 32, full 224, header 2848 or 2856); use "
                  "--kind list if it is a packed line list");
}

DataError not_a_list(const std::string& path, std::uint64_t size) {
  return DataError(path + ": not a " + kind_description(FileKind::kList) + ": size " + std::to_string(size) +
                   " bytes is not a multiple of 16");
}

// The empty size list makes the stream accept any payload, so the first record's size can be
// learned. Only a framing fault leads on to the packed list test. An empty file gives neither
// record nor fault and ends as an error over a payload of 0 bytes, so it must be sorted out
// before.
FileKind guess_kind_of(const InputFile& file) {
  SequentialRecordStream stream(file, {});
  SequentialRecordStream::Record first;
  if (stream.next(first) || !stream.fault()) return kind_of_payload(file.path(), first.size);
  if (file.size() % PackedLine::kSize == 0) return FileKind::kList;
  throw DataError(file.path() + ": cannot tell what this file is: not a sequential record file (" +
                  stream.fault()->describe({}) + ") and not a packed line list (size " +
                  std::to_string(file.size()) + " bytes is not a multiple of 16)");
}

void read_packed_list_of(const InputFile& file, const CheckedCallback& checked,
                         const std::function<bool(std::uint64_t, const unsigned char*)>& visit) {
  // The records carry no framing, so the size is all there is to check. An empty file passes:
  // `checked` is called and nothing is visited.
  if (file.size() % PackedLine::kSize != 0) throw not_a_list(file.path(), file.size());
  if (checked) checked();
  PackedRecordStream stream(file);
  const unsigned char* records = nullptr;
  std::size_t count = 0;
  std::uint64_t number = 0;
  while (stream.next(records, count)) {
    for (std::size_t i = 0; i < count; ++i) {
      // The pointer leads into the stream's block, which the next call of next() may overwrite; a
      // visitor that keeps a record must copy it.
      if (!visit(++number, records + i * PackedLine::kSize)) return;
    }
  }
}

void read_sequential_file_of(const InputFile& file, FileKind kind, const std::vector<std::size_t>& payload_sizes,
                             const CheckedCallback& checked,
                             const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit) {
  const std::string& path = file.path();
  SequentialRecordStream::Record record;
  SequentialRecordStream check(file, payload_sizes);
  // The first pass visits nothing: it runs to the end or the first fault, and its record count is
  // kept for comparison with the second pass.
  while (check.next(record)) {
  }
  if (check.fault()) {
    throw DataError(path + ": not a " + kind_description(kind) + ": " + check.fault()->describe(payload_sizes));
  }
  if (checked) checked();
  SequentialRecordStream stream(file, payload_sizes);
  std::vector<unsigned char> payload;
  while (stream.next(record)) {
    // One vector is reused for all records, so its contents last only for the call.
    // `payload_sizes` must not be empty here: a stream that accepts any size may hand out a null
    // payload.
    payload.assign(record.payload, record.payload + record.size);
    if (!visit(stream.records(), payload)) return;
  }
  // The first pass found no fault, so a fault or another count now means the file changed in
  // between. A visitor that stops early returns before this test.
  if (stream.fault() || stream.records() != check.records()) {
    throw DataError("cannot read " + path + ": file changed while being read");
  }
}

}  // namespace

// Bytes read ahead of a stream are lost with this temporary. To guess a stream's kind and then
// read it, use one RecordInput for both.
FileKind guess_kind(const std::string& path) { return RecordInput(path).guess_kind(); }

void read_packed_list(const std::string& path, const CheckedCallback& checked,
                      const std::function<bool(std::uint64_t, const unsigned char*)>& visit) {
  RecordInput(path).read_packed_list(checked, visit);
}

void read_sequential_file(const std::string& path, FileKind kind, const std::vector<std::size_t>& payload_sizes,
                          const CheckedCallback& checked,
                          const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit) {
  RecordInput(path).read_sequential_file(kind, payload_sizes, checked, visit);
}

// The bytes of a stream from the reading position on, read ahead in blocks as they come.
class RecordInput::Ahead {
 public:
  explicit Ahead(InputFile& file) : file_(file) {}

  // Makes `need` bytes from the reading position on available at data(); returns how many are,
  // fewer only at the end of the stream.
  std::size_t fill(std::size_t need) {
    // The bytes not yet consumed lie in [begin_, end_). They are moved to the front before more is
    // read, so any pointer taken from data() is void after fill().
    if (end_ - begin_ < need && !ended_) {
      // Nothing read yet, nothing to move (and no buffer yet: data() may be null).
      if (begin_ > 0) {
        std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      // Room for at least `need` bytes keeps the length passed to read_some() above zero in the
      // loop; a result of 0 can then be taken for the end of the stream.
      if (bytes_.size() < std::max(need, kStreamBlock)) bytes_.resize(std::max(need, kStreamBlock));
      // A pipe may give fewer bytes than asked for, hence the loop. Once the end is seen it is
      // remembered, and the stream is not read again.
      while (end_ < need && !ended_) {
        const std::size_t got = file_.read_some(bytes_.data() + end_, bytes_.size() - end_);
        end_ += got;
        ended_ = got == 0;
      }
    }
    return std::min(need, end_ - begin_);
  }
  const unsigned char* data() const { return bytes_.data() + begin_; }
  // `n` must not exceed what fill() last returned, or begin_ would pass end_ and their difference
  // wrap around. The bytes stay in place until the next fill().
  void consume(std::size_t n) {
    begin_ += n;
    offset_ += n;
  }
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }

 private:
  InputFile& file_;
  std::vector<unsigned char> bytes_;
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  std::uint64_t offset_ = 0;
};

RecordInput::RecordInput(const std::string& path) : path_(path), file_(std::make_unique<InputFile>(path)) {
  // ahead_ is set only here, and whether it is null is what every later method goes by to tell a
  // stream from a regular file.
  if (!file_->regular()) {
    file_->wait_for_data();
    ahead_ = std::make_unique<Ahead>(*file_);
  }
}

// Defined here because the header only declares InputFile and Ahead, and unique_ptr needs the
// complete types to delete them.
RecordInput::~RecordInput() = default;

bool RecordInput::stream() const { return ahead_ != nullptr; }

// For a stream this waits for the first byte or the end; the byte stays in the buffer for the
// reader that follows.
bool RecordInput::empty() { return ahead_ ? ahead_->fill(1) == 0 : file_->size() == 0; }

FileKind RecordInput::guess_kind() {
  if (!ahead_) return guess_kind_of(*file_);
  // The first record as a regular file's is looked at, without taking it from the stream.
  // A stream that ends within the look has its whole size known, and is told as a file is.
  const auto ended_within = [&](const FramingFault& fault, std::size_t size) {
    if (size % PackedLine::kSize == 0) return FileKind::kList;
    throw DataError(path_ + ": cannot tell what this file is: not a sequential record file (" + fault.describe({}) +
                    ") and not a packed line list (size " + std::to_string(size) + " bytes is not a multiple of 16)");
  };
  using Kind = FramingFault::Kind;
  const std::size_t have = ahead_->fill(kLengthWordBytes);
  // A stream of 1 to 3 bytes always ends as an error here, while one of 0 bytes counts as a list,
  // since 0 is a multiple of 16.
  if (have < kLengthWordBytes) return ended_within({.kind = Kind::kShortLengthWord, .record = 1, .left = have}, have);
  const LengthWord leading = decode_length_word(ahead_->data());
  // The first bytes of a packed list can read as any length. The limit keeps such a number from
  // making fill() buffer up to that many bytes; beyond it the stream is taken for a list.
  if (!leading.continued() && leading.length() <= kMostLookedAhead) {
    const auto framed = static_cast<std::size_t>(framed_size(leading.length()));
    const std::size_t got = ahead_->fill(framed);
    // The stream ended inside the supposed record, so `got` is its whole size. A 48-byte list
    // whose first word reads as 1000 gives 48 here, a multiple of 16, and is told as a list.
    if (got < framed) return ended_within({.kind = Kind::kBeyondEnd, .record = 1, .left = got, .length = leading.value}, got);
    if (trailer_matches(ahead_->data() + framed - kLengthWordBytes, leading)) return kind_of_payload(path_, leading.length());
  }
  return FileKind::kList;  // its size is checked at its end
}

void RecordInput::read_packed_list(const CheckedCallback& checked,
                                   const std::function<bool(std::uint64_t, const unsigned char*)>& visit) {
  if (!ahead_) return read_packed_list_of(*file_, checked, visit);
  std::uint64_t number = 0;
  bool visiting = true;
  // A stream's size is unknown until its end, so `checked` comes before any check, unlike for a
  // regular file.
  if (checked) checked();
  for (;;) {
    const std::size_t have = ahead_->fill(kStreamBlock);
    const std::size_t whole = have / PackedLine::kSize;
    if (whole == 0) {
      // fill() returns less than a block only at the end, so these are the stream's last bytes.
      // For 40 bytes, the first round consumes 32, the second finds 8 and reports a size of 32 + 8
      // = 40.
      if (have != 0) throw not_a_list(path_, ahead_->offset() + have);
      return;
    }
    for (std::size_t i = 0; i < whole && visiting; ++i) visiting = visit(++number, ahead_->data() + i * PackedLine::kSize);
    ahead_->consume(whole * PackedLine::kSize);
  }
}

void RecordInput::read_sequential_file(
    FileKind kind, const std::vector<std::size_t>& payload_sizes, const CheckedCallback& checked,
    const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit) {
  if (!ahead_) return read_sequential_file_of(*file_, kind, payload_sizes, checked, visit);
  using Kind = FramingFault::Kind;
  std::uint64_t number = 0;
  const auto fault = [&](FramingFault f) {
    // A record is consumed only after it has passed, so the offset still points at the faulty
    // record's leading length word. After two records of 32-byte payload, 40 bytes each when
    // framed, this gives record 3 at byte 80.
    f.record = number + 1;
    f.offset = ahead_->offset();
    return DataError(path_ + ": not a " + kind_description(kind) + ": " + f.describe(payload_sizes));
  };
  bool visiting = true;
  std::vector<unsigned char> payload;
  for (;;) {
    std::size_t have = ahead_->fill(kLengthWordBytes);
    // Ending exactly between two records is the one regular end.
    if (have == 0) break;
    if (have < kLengthWordBytes) throw fault({.kind = Kind::kShortLengthWord, .left = have, .torn = true});
    const LengthWord leading = decode_length_word(ahead_->data());
    if (leading.continued()) throw fault({.kind = Kind::kNegativeLength, .length = leading.value});
    const std::uint64_t size = leading.length();
    // Tested before the record is fetched, so that a wild length word never decides how much
    // fill() buffers.
    if (std::find(payload_sizes.begin(), payload_sizes.end(), size) == payload_sizes.end()) {
      throw fault({.kind = Kind::kUnexpectedSize, .length = leading.value});
    }
    const auto framed = static_cast<std::size_t>(framed_size(size));
    have = ahead_->fill(framed);
    if (have < framed) throw fault({.kind = Kind::kBeyondEnd, .left = have, .length = leading.value, .torn = true});
    const unsigned char* trailer = ahead_->data() + framed - kLengthWordBytes;
    if (!trailer_matches(trailer, leading)) {
      throw fault({.kind = Kind::kTrailerMismatch, .length = leading.value, .trailer = load_i32(trailer)});
    }
    // Called once the first record has passed, so a stream of the wrong kind fails before the
    // caller is told to go ahead.
    if (number == 0 && checked) checked();
    ++number;
    if (visiting) {
      payload.assign(ahead_->data() + kLengthWordBytes, trailer);
      visiting = visit(number, payload);
    }
    ahead_->consume(framed);
  }
  // A stream without records still gets its one call.
  if (number == 0 && checked) checked();
}

}  // namespace linex::util
