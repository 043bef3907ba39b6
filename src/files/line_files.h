// The two line files (units 12 and 14), appended to in pairs: a CLINE record to the compact
// file, then the LINDAT record of the same line to the full file.
//
// Records are gathered in memory in batches of kBatchLines pairs, as many full records as one
// transfer of kLineFileTransferBytes holds (format/write_batches.h), and each batch goes out as
// two transfers: its compact records, then its full records. The files never show the batching:
// whenever a write-out fails, what reaches the files is exactly what an unbuffered run would have
// left (each file ends on a whole record, and the compact file holds as many records of this run
// as the full file or exactly one more), and the failure reported is the first one the unbuffered
// run would have met.
//
// When both files are regular files and the process may use more than one processor, the
// transfers are made by a second thread, the writer, while the run converts the next lines: the
// kernel's copying of the records into the page cache then overlaps the conversion. The writer
// takes the batches in order, one at a time, and stops at the first failure, so the files end
// exactly as they would have without it; the run learns of the failure at its next hand-over, or
// at flush() or settle(), and reports it. The writer makes no other call and blocks the stop
// signals, which the run's own thread notices. A pipe, socket or terminal is always written by
// the run's own thread, where a stop request can interrupt a transfer that waits.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

#include "files/failure.h"
#include "files/unit.h"
#include "format/line_records.h"
#include "format/record_frame.h"
#include "format/write_batches.h"

namespace linex {

class LineFiles {
 public:
  LineFiles() = default;
  LineFiles(const LineFiles&) = delete;
  LineFiles& operator=(const LineFiles&) = delete;
  // Stops the writer, if one is still running; nothing queued is written.
  ~LineFiles();

  // Binds to the connected units; appends start at their current positions. The LINDAT records
  // take their constant parts from `area`, which is prepared before the first append and not
  // changed afterwards. Starts the writer when both units are regular files opened for writing
  // and more than one processor is usable.
  void attach(Unit& compact, Unit& full, const FullLineArea& area);

  // Queues one line: its CLINE record, then its LINDAT record. Raises a read-only unit (47) or a
  // failed write-out (38).
  void append(const CompactLine& compact, const FullLineArea::Line& full);

  // Writes out every queued record; raises the failure of the write-out.
  void flush();

  // Writes out every queued record, leaving the files as described above, and returns the
  // failure of the write-out instead of raising it. Nothing stays queued afterwards.
  std::optional<Failure> settle();

 private:
  // Pairs in one batch: as many full records as one transfer holds.
  static constexpr std::size_t kBatchLines = kLineFileTransferBytes / kFullRecordBytes;
  // Batches the run may have converted ahead of the writer.
  static constexpr std::uint32_t kRingBatches = 8;

  // The lines of one batch, as converted; the writer encodes them into records. Passing the
  // values rather than the records keeps what crosses from one processor to the other to a
  // third of the bytes, and the records are encoded where the kernel then copies them from.
  struct Batch {
    std::size_t lines = 0;  // lines queued
    // Left uninitialised: only the first `lines` entries are ever read, and the run's state is
    // allocated without zeroing, so a run touches only the pages its lines fill.
    std::array<CompactLine, kBatchLines> compact;
    std::array<FullLineArea::Line, kBatchLines> full;
  };

  // The records of one batch, as they go out; used by whichever thread writes.
  struct Encoded {
    std::array<unsigned char, kBatchLines * kCompactRecordBytes> compact;
    std::array<unsigned char, kBatchLines * kFullRecordBytes> full;
  };

  // One line file as this run appends to it.
  struct File {
    Unit* unit = nullptr;
    std::size_t record_bytes = 0;
    std::int64_t base = 0;     // file offset at which this run's records begin
    std::int64_t on_file = 0;  // records of this run in the file

    // Appends the first `records` records at `data`; returns the errno of a failed write (0 on
    // success). A partial record is cut off again.
    int write_records(const unsigned char* data, std::int64_t records);
    // Cuts the file back to `records` records of this run (best effort).
    void cut_back(std::int64_t records);
  };

  // A failed write-out: the file whose write failed and the errno.
  struct WriteError {
    const File* file = nullptr;
    int sys_errno = 0;
  };

  // Writes out `batch` as an unbuffered run would have written its lines: the compact records,
  // then the full records no further than the compact file got; when the full file fails first,
  // the compact file is cut back to one record more than the full file holds.
  std::optional<WriteError> write_batch(const Batch& batch);

  Batch& filling() { return ring_[filled_ % kRingBatches]; }
  // Hands the full batch being filled over for writing, and makes the next one ready. Raises
  // the failure of a write-out.
  void hand_over();
  // Waits until the writer has written every batch handed over; returns its failure, once.
  std::optional<WriteError> wait_for_writer();
  void stop_writer();
  void writer_loop();
  Failure failure_of(const WriteError& e) const;

  File compact_;
  File full_;
  const FullLineArea* area_ = nullptr;
  std::array<Batch, kRingBatches> ring_;
  Encoded encoded_;
  std::uint32_t filled_ = 0;  // batches handed over (the run's own count)
  // Batches handed over, as the writer sees them; kStopping added once no more will come.
  static constexpr std::uint32_t kStopping = 0x80000000u;
  std::atomic<std::uint32_t> handed_{0};
  std::atomic<std::uint32_t> written_{0};   // batches the writer is done with
  std::atomic<bool> writer_failed_{false};  // set after writer_error_
  std::optional<WriteError> writer_error_;  // the writer's first failure
  bool writer_error_taken_ = false;         // the run has raised or returned it
  std::thread writer_;
};

}  // namespace linex
