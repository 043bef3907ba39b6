#include "files/line_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/error_numbers.h"
#include "format/record_frame.h"
#include "system/posix_io.h"

namespace linex {

void LineFiles::attach(Unit& compact, Unit& full, const FullLineArea& area) {
  area_ = &area;
  compact_.unit = &compact;
  compact_.layout = kCompactLayout;
  compact_.record_bytes = kCompactRecordBytes;
  compact_.base = compact.position();
  full_.unit = &full;
  full_.layout = kFullLayout;
  full_.record_bytes = kFullRecordBytes;
  full_.base = full.position();
}

void LineFiles::refuse_records_past(std::int32_t nlines) const {
  for (const Queue* q : {&compact_, &full_}) {
    // A regular line file was positioned at its end at the connect: `base` is its size.
    if (q->unit->regular() && records_past(static_cast<std::uint64_t>(q->base), q->layout, nlines)) {
      q->unit->fail(kErrRecordsPastNlines);
    }
  }
}

void LineFiles::append(const CompactLine& compact, const FullLineArea::Line& full) {
  if (compact_.unit->read_only()) compact_.unit->fail(kErrReadOnly);
  if (compact_.used + kCompactRecordBytes > kLineFileTransferBytes ||
      full_.used + kFullRecordBytes > kLineFileTransferBytes) {
    flush();
  }
  unsigned char* c = compact_.bytes.data() + compact_.used;
  encode_frame(c, CompactLine::kSize);
  compact.encode(c + kLengthWordBytes);
  compact_.used += kCompactRecordBytes;

  // The compact record of this line is already queued, as an unbuffered run would already have
  // written it when it found the full line file read only.
  if (full_.unit->read_only()) full_.unit->fail(kErrReadOnly);
  unsigned char* f = full_.bytes.data() + full_.used;
  encode_frame(f, FullLineArea::kSize);
  area_->encode(full, f + kLengthWordBytes);
  full_.used += kFullRecordBytes;
}

void LineFiles::flush() {
  if (std::optional<Failure> failure = settle()) throw std::move(*failure);
}

int LineFiles::Queue::write_out(std::int64_t target) {
  const std::int64_t wanted = std::clamp<std::int64_t>(target - on_file, 0, queued());
  const std::size_t n = static_cast<std::size_t>(wanted) * record_bytes;
  used = 0;
  if (n == 0) return 0;
  const posix::Result t = unit->append(bytes.data(), n);
  on_file += static_cast<std::int64_t>(t.bytes() / record_bytes);
  if (!t.ok() && t.bytes() % record_bytes != 0) cut_back(on_file);
  return t.error;
}

void LineFiles::Queue::cut_back(std::int64_t records) {
  const std::int64_t kept = std::min(on_file, records);
  if (unit->cut_back_to(base + kept * static_cast<std::int64_t>(record_bytes))) on_file = kept;
}

std::optional<Failure> LineFiles::settle() {
  if (compact_.unit == nullptr) return std::nullopt;
  // In an unbuffered run the writes come in the order C1 L1 C2 L2 ...; write the compact file
  // first, then the full file no further than the compact file got.
  const std::int64_t compact_total = compact_.on_file + compact_.queued();
  const std::int64_t full_total = full_.on_file + full_.queued();
  const int compact_err = compact_.write_out(compact_total);
  const std::int64_t full_target = compact_err != 0 ? std::min(compact_.on_file, full_total) : full_total;
  const int full_err = full_.write_out(full_target);

  if (full_err != 0) {
    // The full record L(n+1) failed first: the compact file keeps C1 .. C(n+1).
    compact_.cut_back(full_.on_file + 1);
    return failure_here(kErrWrite, full_.unit->number(), full_.unit->full_name(), full_err);
  }
  if (compact_err != 0) {
    return failure_here(kErrWrite, compact_.unit->number(), compact_.unit->full_name(), compact_err);
  }
  return std::nullopt;
}

}  // namespace linex
