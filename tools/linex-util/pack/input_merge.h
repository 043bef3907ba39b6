// Merging the packed lines of several inputs into one list in wavelength order, with every line
// once. This is the one place where pack decides which lines it leaves out for being there
// already; each rule below is counted for the summary.
//
// Inputs come in priority order. In the order the rules apply:
//   - Totals across inputs (cross_input_totals.h): a line of one input that is the total of two or
//     more lines of another input (a multiplet given whole beside its components) is left out,
//     whichever input comes first; the components take its damping values where they have none.
//     `keep_multiplet_totals` keeps such lines.
//   - Duplicates across inputs: a line of a later input is a duplicate when a line of an earlier
//     input has the same species (ISPTAB row), a lower-energy table entry (IXEN) that stands for
//     the same energy within packing precision (same_energy_entries(): the entry itself, its
//     neighbours, or within 1 cm^-1) and an IWL at most 1 away: the earlier input's line stays.
//   - Repeats within one input: a line whose packed record equals, byte for byte, an earlier line
//     of the same input (the same values given twice) is left out.
// Lines of one input that are close but not equal all stay (hyperfine components are each real);
// the pairs of them that the duplicate rule would call one line are counted, and the first few
// named. With `keep_duplicates` neither duplicates nor repeats are left out, and nothing is
// counted but the totals.
// Lines of equal IWL come in the order of their inputs, then of their lines (as a stable sort of
// all of them would order them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "format/line_records.h"
#include "linex-util/pack/packed_line_store.h"

namespace linex::util {

// Where a merged line came from: the index of its input in `stores`, and its origin there
// (PackedLineStore::add).
struct LineOrigin {
  std::uint32_t input = 0;
  std::uint32_t line = 0;
};

using MergedBlockVisit = std::function<void(const PackedLine*, const LineOrigin*, std::size_t)>;

struct MergeOptions {
  bool keep_duplicates = false;
  bool keep_multiplet_totals = false;
};

// Two lines of one input that the duplicate rule would call one line: the later one's species
// row and IWL.
struct ClosePair {
  std::int32_t row = 0;
  std::int32_t iwl = 0;
};

// What the merge left out of one input, and the close pairs it holds.
struct InputMergeCounts {
  static constexpr std::size_t kNamedPairs = 3;
  std::size_t duplicates = 0;   // of an earlier input's lines
  std::size_t repeats = 0;      // of a line of the same input, byte for byte
  std::size_t close_pairs = 0;  // both packed
  std::vector<ClosePair> first_close_pairs;  // at most kNamedPairs, in wavelength order
};

// The lines of one species in input `total_input` left out as totals of the lines of input
// `component_input`.
struct CrossTotals {
  std::int32_t row = 0;
  std::size_t total_input = 0;
  std::size_t component_input = 0;
  std::size_t totals = 0;
  std::size_t components = 0;
  // Whether components without damping value D1, D2, D3 took the total's.
  std::array<bool, 3> damping_taken{};
};

struct MergeResult {
  std::vector<InputMergeCounts> inputs;  // one per store
  std::vector<CrossTotals> totals;       // ordered by species row, then the inputs
};

// Calls `visit(lines, origins, count)` for the merged lines, block by block; a line left out takes
// its origin with it. `stores` holds each input's lines, each sorted (PackedLineStore::sort).
// Components of a total left out may take its damping values in their store.
MergeResult merge_inputs(const std::vector<PackedLineStore*>& stores, const MergeOptions& options,
                         const MergedBlockVisit& visit);

}  // namespace linex::util
