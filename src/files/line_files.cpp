#include "files/line_files.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/error_numbers.h"
#include "files/posix_io.h"
#include "format/record_frame.h"

namespace linex {

namespace {

// The stop signals (stop_request.h), which only the run's own thread may take.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

LineFiles::~LineFiles() { stop_writer(); }

void LineFiles::attach(Unit& compact, Unit& full, const FullLineArea& area) {
  area_ = &area;
  compact_.unit = &compact;
  compact_.record_bytes = kCompactRecordBytes;
  compact_.base = compact.position();
  full_.unit = &full;
  full_.record_bytes = kFullRecordBytes;
  full_.base = full.position();
  filling().lines = 0;
  if (!compact.regular() || !full.regular() || compact.read_only() || full.read_only() ||
      posix::usable_processors() < 2) {
    return;
  }
  // The writer starts with the stop signals blocked, so it never takes one.
  sigset_t previous;
  if (!posix::mask_signals(SIG_BLOCK, stop_signals(), &previous).ok()) return;
  try {
    writer_ = std::thread([this] { writer_loop(); });
  } catch (const std::system_error&) {
    // No thread to be had: the run's own thread writes, as on one processor.
  }
  (void)posix::mask_signals(SIG_SETMASK, previous, nullptr);
}

void LineFiles::append(const CompactLine& compact, const FullLineArea::Line& full) {
  if (compact_.unit->read_only()) compact_.unit->fail(kErrReadOnly);
  if (filling().lines == kBatchLines) hand_over();
  Batch& b = filling();
  b.compact[b.lines] = compact;
  // The compact record of this line is already queued, as an unbuffered run would already have
  // written it when it found the full line file read only.
  if (full_.unit->read_only()) {
    ++b.lines;  // the compact record alone; settle() writes it and no full record after it
    full_.unit->fail(kErrReadOnly);
  }
  b.full[b.lines] = full;
  ++b.lines;
}

void LineFiles::hand_over() {
  if (!writer_.joinable()) {
    const std::optional<WriteError> e = write_batch(filling());
    filling().lines = 0;
    if (e) throw failure_of(*e);
    return;
  }
  ++filled_;
  handed_.store(filled_, std::memory_order_release);
  handed_.notify_one();
  // Wait for a free batch: the writer is at most kRingBatches batches behind.
  for (std::uint32_t w = written_.load(std::memory_order_acquire); filled_ - w >= kRingBatches;
       w = written_.load(std::memory_order_acquire)) {
    written_.wait(w, std::memory_order_acquire);
  }
  if (writer_failed_.load(std::memory_order_acquire) && !writer_error_taken_) {
    // Nothing more is written; the batches converted since the failure are dropped, as an
    // unbuffered run would never have converted them.
    const std::optional<WriteError> e = wait_for_writer();
    throw failure_of(*e);
  }
  filling().lines = 0;
}

std::optional<LineFiles::WriteError> LineFiles::wait_for_writer() {
  if (!writer_.joinable()) return std::nullopt;
  for (std::uint32_t w = written_.load(std::memory_order_acquire); w != filled_;
       w = written_.load(std::memory_order_acquire)) {
    written_.wait(w, std::memory_order_acquire);
  }
  if (!writer_failed_.load(std::memory_order_acquire) || writer_error_taken_) return std::nullopt;
  writer_error_taken_ = true;
  return writer_error_;
}

void LineFiles::stop_writer() {
  if (!writer_.joinable()) return;
  handed_.store(filled_ | kStopping, std::memory_order_release);
  handed_.notify_one();
  writer_.join();
}

void LineFiles::writer_loop() {
  std::uint32_t w = 0;
  for (;;) {
    std::uint32_t h = handed_.load(std::memory_order_acquire);
    while ((h & ~kStopping) == w) {
      if ((h & kStopping) != 0) return;
      handed_.wait(h, std::memory_order_acquire);
      h = handed_.load(std::memory_order_acquire);
    }
    for (const std::uint32_t end = h & ~kStopping; w != end; ++w) {
      if (!writer_failed_.load(std::memory_order_relaxed)) {
        if (const std::optional<WriteError> e = write_batch(ring_[w % kRingBatches])) {
          writer_error_ = e;
          writer_failed_.store(true, std::memory_order_release);
        }
      }
      written_.store(w + 1, std::memory_order_release);
      written_.notify_one();
    }
  }
}

void LineFiles::flush() {
  if (std::optional<Failure> failure = settle()) throw std::move(*failure);
}

int LineFiles::File::write_records(const unsigned char* data, std::int64_t records) {
  if (records <= 0) return 0;
  const posix::Result t = unit->append(data, static_cast<std::size_t>(records) * record_bytes);
  on_file += static_cast<std::int64_t>(t.bytes() / record_bytes);
  if (!t.ok() && t.bytes() % record_bytes != 0) cut_back(on_file);
  return t.error;
}

void LineFiles::File::cut_back(std::int64_t records) {
  const std::int64_t kept = std::min(on_file, records);
  if (unit->cut_back_to(base + kept * static_cast<std::int64_t>(record_bytes))) on_file = kept;
}

std::optional<LineFiles::WriteError> LineFiles::write_batch(const Batch& batch) {
  // In an unbuffered run the writes come in the order C1 L1 C2 L2 ...; write the compact file
  // first, then the full file no further than the compact file got. A batch holds one compact
  // record more than full ones only when the full file turned out read only.
  const std::int64_t lines = static_cast<std::int64_t>(batch.lines);
  const std::int64_t full_lines = full_.unit->read_only() ? lines - 1 : lines;
  for (std::size_t i = 0; i < batch.lines; ++i) {
    unsigned char* c = encoded_.compact.data() + i * kCompactRecordBytes;
    encode_frame(c, CompactLine::kSize);
    batch.compact[i].encode(c + kLengthWordBytes);
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(full_lines); ++i) {
    unsigned char* f = encoded_.full.data() + i * kFullRecordBytes;
    encode_frame(f, FullLineArea::kSize);
    area_->encode(batch.full[i], f + kLengthWordBytes);
  }
  const std::int64_t full_before = full_.on_file;
  const int compact_err = compact_.write_records(encoded_.compact.data(), lines);
  const int full_err =
      full_.write_records(encoded_.full.data(), std::min(compact_.on_file - full_before, full_lines));
  if (full_err != 0) {
    // The full record L(n+1) failed first: the compact file keeps C1 .. C(n+1).
    compact_.cut_back(full_.on_file + 1);
    return WriteError{&full_, full_err};
  }
  if (compact_err != 0) return WriteError{&compact_, compact_err};
  return std::nullopt;
}

Failure LineFiles::failure_of(const WriteError& e) const {
  return failure_here(kErrWrite, e.file->unit->number(), e.file->unit->full_name(), e.sys_errno);
}

std::optional<Failure> LineFiles::settle() {
  if (compact_.unit == nullptr) return std::nullopt;
  const std::optional<WriteError> earlier = wait_for_writer();
  stop_writer();
  Batch& b = filling();
  if (earlier) {
    b.lines = 0;
    return failure_of(*earlier);
  }
  if (writer_error_taken_) {
    // Its failure is out already; nothing after it may reach the files.
    b.lines = 0;
    return std::nullopt;
  }
  const std::optional<WriteError> e = write_batch(b);
  b.lines = 0;
  if (e) return failure_of(*e);
  return std::nullopt;
}

}  // namespace linex
