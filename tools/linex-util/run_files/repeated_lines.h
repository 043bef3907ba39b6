// Lines of a full line file that pack's duplicate rule calls one line, written by different runs
// of linex: what a list run twice into one run directory leaves.
//
// linex appends each run's lines in the order of its list, which is sorted by wavelength, so the
// file is a sequence of stretches of non-decreasing IWL, and a later run starts a new stretch
// where the IWL falls back below the record before it. Two records are one line when they hold
// the same species index (ISPX), IWLs at most 1 apart (the IWL of the vacuum wavelength WLVACD)
// and lower energies that stand for the same energy within packing precision (the TABLOG index of
// ENLO; same_energy_entries()). A record repeats an earlier one only when the two lie in
// different stretches: lines within one run's stretch are never called one, as pack never merges
// lines within one input. A record whose WLVACD or ENLO no packed line gives (not positive and
// finite, outside the table) is compared with nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "linex-util/run_files/run_files.h"

namespace linex::util {

// What the duplicate rule compares of a full line record.
struct LineKey {
  std::int32_t iwl = 0;
  std::int32_t ispx = 0;
  std::uint16_t ixen = 0;
  bool comparable = false;
};

// The key of a LINDAT payload (224 bytes).
LineKey full_line_key(const unsigned char* payload);

// Whether the duplicate rule calls `a` and `b` one line (both comparable).
bool same_line(const LineKey& a, const LineKey& b);

// A record (from 1) that repeats the line of an earlier record of an earlier stretch.
struct RepeatedLine {
  std::uint64_t record = 0;
  std::uint64_t earlier = 0;
};

// Records first..last (from 1) repeating records earlier_first..earlier_last, `times` - 1 times
// over: every record of the file that repeats a line is one of them, and record first + i
// repeats record earlier_first + i mod (earlier_last - earlier_first + 1).
struct RepeatedBlock {
  std::uint64_t first = 0, last = 0;
  std::uint64_t earlier_first = 0, earlier_last = 0;
  std::uint64_t times = 0;  // the earlier block's lines are in the file this many times
};

struct RepeatFacts {
  std::uint64_t stretches = 0;        // runs' stretches of lines (see above)
  std::uint64_t repeats = 0;          // records that repeat an earlier stretch's line
  std::vector<RepeatedLine> first;    // the first check_words::kNamedRepeats of them, by record
  std::optional<RepeatedBlock> block; // when they are one block repeating an earlier one
};

// The repeats among `keys` (record k + 1 is keys[k]; fewer than 2^32 of them, as NLINES counts
// at most 2^31 - 1). Memory grows as n, time as n log n.
RepeatFacts find_repeats(const std::vector<LineKey>& keys);

// Records 1..`records` of the full line file `full` (a regular file of at least that many whole
// records), read through and their repeats found.
RepeatFacts inspect_repeats(const OpenedFile& full, std::uint64_t records);

}  // namespace linex::util
