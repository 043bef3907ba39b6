/*
 * Turns record numbers of the line list into byte offsets and reads there, singly or in growing
 * blocks. Single reads share read_record(), whose error number read_iwl() raises and
 * status_read_iwl() returns. scan_block() answers from the block in memory while it covers the
 * record, and falls back on read_record() when a read-ahead brings nothing. attach() must come
 * first, since unit_ starts null.
 */
#include "files/line_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/error_numbers.h"
#include "format/byte_order.h"
#include "system/posix_io.h"

namespace linex {

namespace {
constexpr std::int64_t kRecordBytes = static_cast<std::int64_t>(PackedLine::kSize);
}

int LineList::read_record(std::int64_t r, unsigned char* out, int* sys_errno) {
  if (r < 1) return kErrBadRecordNumber;
  const posix::Result t = posix::pread_full(unit_->fd(), out, PackedLine::kSize, (r - 1) * kRecordBytes);
  if (!t.ok()) {
    *sys_errno = t.error;
    return kErrRead;
  }
  if (t.bytes() == 0) return kErrNoSuchRecord;
  // A last record of 10 bytes gets its other 6 zeroed, so no bytes of an earlier read show
  // through.
  std::memset(out + t.bytes(), 0, PackedLine::kSize - t.bytes());
  return 0;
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
  // On an error *iwl keeps its old value.
  if (error == 0) *iwl = load_i32(record_.data() + PackedLine::kIwl);
  return error;
}

std::int32_t LineList::records_by_size() {
  const posix::Result end = posix::seek(unit_->fd(), 0, SEEK_END);  // reads never use the offset
  if (!end.ok()) unit_->fail(kErrRead, end.error);
  const std::int64_t size = end.value;
  // Rounds up: 33 bytes give (33 + 15) / 16 = 3 records, an empty file 0.
  const std::int64_t records = (size + kRecordBytes - 1) / kRecordBytes;
  if (records > INT32_MAX) unit_->fail(kErrTooManyRecords);
  return static_cast<std::int32_t>(records);
}

LineList::Block LineList::scan_block(std::int64_t r, std::int64_t last) {
  if (r >= block_first_ && r < block_first_ + block_count_) {
    return {block_.data() + (r - block_first_) * kRecordBytes, block_first_ + block_count_ - r};
  }
  // The first read-ahead takes up to 512 records, but only 100 when r is 1 and last is 100.
  const std::int64_t wanted = std::clamp<std::int64_t>(last - r + 1, 1, next_records_);
  next_records_ = std::min(2 * next_records_, static_cast<std::int64_t>(kBlockRecords));
  const std::size_t n = static_cast<std::size_t>(wanted * kRecordBytes);
  // Emptied before block_ is overwritten, so after a raised failure no later call matches the old
  // range.
  block_count_ = 0;
  const posix::Result t = posix::pread_full(unit_->fd(), block_.data(), n, (r - 1) * kRecordBytes);
  if (t.ok() && t.bytes() > 0) {
    const std::size_t whole = (t.bytes() + PackedLine::kSize - 1) / PackedLine::kSize;
    std::memset(block_.data() + t.bytes(), 0, whole * PackedLine::kSize - t.bytes());
    block_first_ = r;
    block_count_ = static_cast<std::int64_t>(whole);
    return {block_.data(), block_count_};
  }
  // The read-ahead found nothing or failed: a read of record r alone says which failure it is
  // (and succeeds if only a later record was unreadable).
  int sys_errno = 0;
  if (const int error = read_record(r, block_.data(), &sys_errno); error != 0) unit_->fail(error, sys_errno);
  block_first_ = r;
  block_count_ = 1;
  return {block_.data(), 1};
}

}  // namespace linex
