// How linex appends to its two line files, as far as a reader of the files must know: records go
// out in transfers of at most kLineFileTransferBytes bytes, the compact file's before the full
// file's. A run killed between the two writes of a batch therefore leaves the compact file ahead
// of the full file by at most the full file's records of one transfer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/line_records.h"
#include "format/record_frame.h"

namespace linex {

// Largest single transfer to a line file, in bytes.
inline constexpr std::size_t kLineFileTransferBytes = 131072;

// Bytes of one record of the compact and of the full line file, framing included.
inline constexpr std::size_t kCompactRecordBytes = framed_size(CompactLine::kSize);
inline constexpr std::size_t kFullRecordBytes = framed_size(FullLineArea::kSize);
static_assert(kCompactRecordBytes == 40 && kFullRecordBytes == 232);

// Most records a killed run can leave the compact file ahead of the full file.
inline constexpr std::uint64_t kMostRecordsAheadAfterKill = kLineFileTransferBytes / kFullRecordBytes;

}  // namespace linex
