// What a run directory's files hold, read without changing anything: the facts that
// `linex-util check` reports and `linex-util repair` decides on. Each pass streams its files in
// large blocks, so memory stays constant whatever their size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/run_header.h"
#include "linex-util/run_files/record_stream.h"
#include "linex-util/run_files/run_files.h"

namespace linex::util {

struct HeaderFacts {
  // Why the header cannot be used (unreadable, not one whole record, payload too short), in
  // words that name the file, or nothing when `header` holds its read form.
  std::optional<std::string> problem;
  std::optional<RunHeader> header;
  std::uint64_t payload_bytes = 0;   // of its first record
  std::uint64_t trailing_bytes = 0;  // after its first record
};

HeaderFacts inspect_header(const OpenedFile& header);

struct LineFileFacts {
  bool checked = false;        // opened, a regular file, and read to its end or first fault
  std::string unchecked;       // why not: the open's error, or that it is no regular file
  std::uint64_t size = 0;      // bytes
  std::uint64_t records = 0;   // whole, correctly framed records before any fault
  std::optional<FramingFault> fault;
};

// The first pair of records (record k of the compact file, record k of the full file) whose
// ISPX or ENLO differ.
struct PairMismatch {
  std::uint64_t record = 0;
  std::int32_t compact_ispx = 0, full_ispx = 0;
  float compact_enlo = 0.0f, full_enlo = 0.0f;  // cm^-1
};

struct LineFilesFacts {
  LineFileFacts compact;
  LineFileFacts full;
  std::uint64_t pairs_compared = 0;  // records present, whole, in both files
  std::uint64_t pairs_disagreeing = 0;
  std::optional<PairMismatch> first_mismatch;
};

// Reads both line files (when opened as regular files) side by side to their ends.
LineFilesFacts inspect_line_files(const OpenedFile& compact, const OpenedFile& full);

struct ListFacts {
  bool checked = false;       // opened, a regular file, and read
  std::string unchecked;      // why not
  std::uint64_t size = 0;     // bytes
  std::uint64_t records = 0;  // whole 16-byte records
  std::int32_t first_iwl = 0, last_iwl = 0;  // of records 1 and `records`, when there are any
  // The first record whose IWL lies below that of the record before it.
  struct Unsorted {
    std::uint64_t record = 0;
    std::int32_t iwl = 0, previous_iwl = 0;
  };
  std::optional<Unsorted> first_unsorted;
};

ListFacts inspect_list(const OpenedFile& list);

// Cutting both line files back to the header's NLINES records, when they hold at least that
// many whole records whose pairs agree.
struct RepairPlan {
  std::optional<std::string> refusal;  // why it cannot be done
  std::uint64_t keep = 0;              // NLINES: records kept in each file
  std::uint64_t compact_bytes = 0;     // the files' sizes after the cut
  std::uint64_t full_bytes = 0;
  // Whether the cut changes anything (either file holds bytes past the records kept).
  bool needed(const LineFilesFacts& facts) const {
    return !refusal && (facts.compact.size != compact_bytes || facts.full.size != full_bytes);
  }
};

// `files` names the files in the refusal's words.
RepairPlan plan_repair(const HeaderFacts& header, const LineFilesFacts& facts, const RunFiles& files);

}  // namespace linex::util
