// The two line files (units 12 and 14), appended to in pairs: a CLINE record to the compact
// file, then the LINDAT record of the same line to the full file.
//
// Records are gathered in memory and written in transfers of at most kLineFileTransferBytes
// (format/write_batches.h), but the
// files never show it: whenever a write-out fails, what reaches the files is exactly what an
// unbuffered run would have left (each file ends on a whole record, and the compact file holds
// as many records of this run as the full file or exactly one more), and the failure reported
// is the first one the unbuffered run would have met.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/failure.h"
#include "files/unit.h"
#include "format/line_file_shape.h"
#include "format/line_records.h"
#include "format/record_frame.h"
#include "format/write_batches.h"

namespace linex {

class LineFiles {
 public:
  // Binds to the connected units; appends start at their current positions. The LINDAT records
  // take their constant parts from `area`, which is prepared before the first append.
  void attach(Unit& compact, Unit& full, const FullLineArea& area);

  // Raises 32 on the first of the compact and the full file (a regular file) that holds more
  // whole records than `nlines` counts (line_file_shape.h). Pipes and devices are exempt.
  void refuse_records_past(std::int32_t nlines) const;

  // Queues one line: its CLINE record, then its LINDAT record. Raises a read-only unit (47) or a
  // failed write-out (38).
  void append(const CompactLine& compact, const FullLineArea::Line& full);

  // Writes out every queued record; raises the failure of the write-out.
  void flush();

  // Writes out every queued record, leaving the files as described above, and returns the
  // failure of the write-out instead of raising it. Nothing stays queued afterwards.
  std::optional<Failure> settle();

 private:
  struct Queue {
    Unit* unit = nullptr;
    LineFileLayout layout;
    std::size_t record_bytes = 0;
    std::int64_t base = 0;          // file offset at which this run's records begin
    std::int64_t on_file = 0;       // records of this run already in the file
    std::size_t used = 0;           // queued bytes
    // Left uninitialised: only the first `used` bytes are ever read, and the run's state is
    // allocated without zeroing, so a run touches only the pages its records fill.
    std::array<unsigned char, kLineFileTransferBytes> bytes;

    std::int64_t queued() const { return static_cast<std::int64_t>(used / record_bytes); }
    // Writes out queued records until `target` records of this run are in the file; returns
    // the errno of a failed write (0 on success). A partial record is cut off again.
    int write_out(std::int64_t target);
    // Cuts the file back to `records` records of this run (best effort).
    void cut_back(std::int64_t records);
  };

  Queue compact_;
  Queue full_;
  const FullLineArea* area_ = nullptr;
};

}  // namespace linex
