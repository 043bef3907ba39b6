// What a run directory's files hold, read without changing anything: the facts that
// `linex-util check` reports and `linex-util repair` decides on. Each pass streams its files in
// large blocks, so memory stays constant whatever their size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/line_file_shape.h"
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
  LineFileLayout layout;
  bool checked = false;        // opened, a regular file, and read to its end or first fault
  std::string unchecked;       // why not: the open's error, or that it is no regular file
  bool not_regular = false;    // unchecked because it is a device, pipe or socket
  std::uint64_t size = 0;      // bytes
  std::uint64_t records = 0;   // whole, correctly framed records before any fault
  std::optional<FramingFault> fault;
  // The fault is a tear: whole records of the layout, then the start of one that a write cut
  // short (format/line_file_shape.h), which linex refuses (24) and repair may cut off.
  bool torn = false;

  // A fault that no cut-short write leaves: the file is not whole records of its layout, and may
  // be any other file, which nothing may cut.
  bool foreign() const { return checked && fault && !torn; }
  // Holds more whole records than `nlines` counts, which linex refuses (32).
  bool past(std::int32_t nlines) const { return checked && records_past(size, layout, nlines); }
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
  // The first whole record of the full file (from 1) whose vacuum wavelength WLVACD lies below
  // that of the record before it: where a later run's lines start. Before it no line can repeat
  // another (repeated_lines.h), so a file without one needs no search for repeats.
  std::optional<std::uint64_t> first_fall;
};

// Reads both line files (when opened as regular files) side by side to their ends.
LineFilesFacts inspect_line_files(const OpenedFile& compact, const OpenedFile& full);

struct ListFacts {
  bool checked = false;       // opened, a regular file, and read
  std::string unchecked;      // why not
  bool not_regular = false;   // unchecked because it is a device, pipe or socket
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

// One of the run's files and what it is to the run, in words ("the full line file").
struct RunFileRole {
  const char* role;
  const OpenedFile* file;
};

// The first of the run's files (given in linex's connect order: list, compact, full, header) that
// is the same regular file as one before it, in words, or nothing. linex refuses such a run
// (31): two units on one file would overwrite each other's records.
std::optional<std::string> shared_file(const std::vector<RunFileRole>& in_connect_order);

// The run's four files in linex's connect order, with their roles.
inline std::vector<RunFileRole> run_file_roles(const OpenedFile& list, const OpenedFile& compact,
                                               const OpenedFile& full, const OpenedFile& header) {
  return {{"the line list", &list}, {"the compact line file", &compact}, {"the full line file", &full},
          {"the run header", &header}};
}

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

// Refused when a line file is not whole records of its layout followed at most by a tear (it may
// be any other file), and when the records NLINES counts are not all there and paired. `files`
// names the files in the refusal's words.
RepairPlan plan_repair(const HeaderFacts& header, const LineFilesFacts& facts, const RunFiles& files);

// The way back from a negative NLINES (a count past 2147483647, the most the header holds, wraps
// to one): NLINES set to the records both line files hold. Nothing is cut, since a wrapped count
// tells nothing of which records to keep. Refused unless NLINES is negative and both line files
// are whole records of their layouts, as many in each, whose pairs all agree.
struct RecountPlan {
  std::optional<std::string> refusal;  // why it cannot be done
  std::int32_t nlines = 0;             // the records both files hold
};

RecountPlan plan_recount(const HeaderFacts& header, const LineFilesFacts& facts, const RunFiles& files);

// The lines a negative NLINES counted before it wrapped past 2147483647: NLINES + 2^32.
inline std::int64_t unwrapped_count(std::int32_t nlines) { return std::int64_t{nlines} + (std::int64_t{1} << 32); }

}  // namespace linex::util
