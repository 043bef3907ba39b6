#include "files/line_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/byte_order.h"
#include "files/error_numbers.h"
#include "files/posix_io.h"

namespace linex {

namespace {

constexpr std::int64_t kRecordBytes = static_cast<std::int64_t>(PackedLine::kSize);

// No search looks at a record beyond this one (a list counts at most 49,999,999 records), so the
// read-ahead of a search read stops there.
constexpr std::int64_t kLastSearchedRecord = 49'999'999;

// What one read-ahead brought into the block.
struct ReadAhead {
  std::int64_t records = 0;  // whole records, the first being the one asked for
  bool end_of_file = false;  // the read found no byte at all
};

// One read of records r..last (at most kBlockRecords of them) into `block`, repeated only when
// interrupted before moving any byte. No second read confirms a short count: what came in is
// used as far as it holds whole records, and a record cut short is left to a read of that record
// alone, which alone may take it for the incomplete last record of the file. A failed read
// brings in no record.
ReadAhead read_ahead(int fd, unsigned char* block, std::int64_t r, std::int64_t last) {
  const std::int64_t wanted =
      std::clamp<std::int64_t>(last - r + 1, 1, static_cast<std::int64_t>(LineList::kBlockRecords));
  const auto n = static_cast<std::size_t>(wanted * kRecordBytes);
  for (;;) {
    const ssize_t got = ::pread(fd, block, n, static_cast<off_t>((r - 1) * kRecordBytes));
    if (got >= 0) return ReadAhead{got / kRecordBytes, got == 0};
    if (errno != EINTR) return ReadAhead{};
  }
}

// A read of record r alone into `out`: 0, or the error number (36; 39 with *sys_errno). The
// missing bytes of an incomplete last record read as zeros.
int read_alone(int fd, std::int64_t r, unsigned char* out, int* sys_errno) {
  const posix::Transfer t = posix::pread_full(fd, out, PackedLine::kSize, (r - 1) * kRecordBytes);
  if (t.error != 0) {
    *sys_errno = t.error;
    return kErrRead;
  }
  if (t.bytes == 0) return kErrNoSuchRecord;
  std::memset(out + t.bytes, 0, PackedLine::kSize - t.bytes);
  return 0;
}

}  // namespace

// Every read goes through the one block: a search read brings in the record asked for together
// with the records after it, so the later reads of a bisection, whose records draw closer
// together, and the start of the scan mostly find their record already there. A read-ahead that
// fails is never taken as the answer: the record is then read alone, so every outcome is the one
// a read of that record alone gives.
int LineList::read_record(std::int64_t r, unsigned char* out, int* sys_errno) {
  if (r >= block_first_ && r < block_first_ + block_count_) {
    std::memcpy(out, block_.data() + (r - block_first_) * kRecordBytes, PackedLine::kSize);
    return 0;
  }
  if (r < 1) return kErrBadRecordNumber;
  ++reads_;
  const ReadAhead ahead = read_ahead(unit_->fd(), block_.data(), r, std::max(r, kLastSearchedRecord));
  block_first_ = r;
  block_count_ = ahead.records;
  if (ahead.end_of_file) return kErrNoSuchRecord;
  if (ahead.records > 0) {
    std::memcpy(out, block_.data(), PackedLine::kSize);
    return 0;
  }
  ++reads_;
  return read_alone(unit_->fd(), r, out, sys_errno);
}

std::int32_t LineList::read_iwl(std::int64_t r) {
  int sys_errno = 0;
  if (const int error = read_record(r, record_.data(), &sys_errno); error != 0) {
    unit_->fail(error, sys_errno);
  }
  return load_i32(record_.data() + PackedLine::kIwl);
}

int LineList::status_read_iwl(std::int64_t r, std::int32_t* iwl) {
  int sys_errno = 0;
  const int error = read_record(r, record_.data(), &sys_errno);
  if (error == 0) *iwl = load_i32(record_.data() + PackedLine::kIwl);
  return error;
}

const unsigned char* LineList::scan_record(std::int64_t r, std::int64_t last) {
  if (r >= block_first_ && r < block_first_ + block_count_) {
    return block_.data() + (r - block_first_) * kRecordBytes;
  }
  if (r < 1) unit_->fail(kErrBadRecordNumber);
  ++reads_;
  const ReadAhead ahead = read_ahead(unit_->fd(), block_.data(), r, last);
  block_first_ = r;
  block_count_ = ahead.records;
  if (ahead.end_of_file) unit_->fail(kErrNoSuchRecord);
  if (ahead.records > 0) return block_.data();
  // The read-ahead failed or ended inside record r: a read of record r alone says which failure
  // it is, or completes the incomplete last record, and succeeds if only a later record was
  // unreadable.
  ++reads_;
  int sys_errno = 0;
  if (const int error = read_alone(unit_->fd(), r, block_.data(), &sys_errno); error != 0) {
    unit_->fail(error, sys_errno);
  }
  block_count_ = 1;
  return block_.data();
}

}  // namespace linex
