// Merging the packed lines of several inputs into one list in wavelength order, without
// doubling the lines they share.
//
// Inputs come in priority order. A line of a later input is a duplicate when a line of an
// earlier input has the same species (ISPTAB row), a lower-energy table entry (IXEN) that stands
// for the same energy within packing precision (same_energy_entries(): the entry itself, its
// neighbours, or within 1 cm^-1) and an IWL at most 1 away: the earlier input's line stays, the
// duplicate is left out and counted for its input. Lines within one input are never merged, and with `keep_duplicates` nothing is.
// Lines of equal IWL come in the order of their inputs, then of their lines (as a stable sort of
// all of them would order them).
#pragma once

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

// Calls `visit(lines, origins, count)` for the merged lines, block by block; `stores` holds each
// input's lines, each sorted (PackedLineStore::sort). Returns the number of duplicates left out of
// each input.
std::vector<std::size_t> merge_inputs(const std::vector<const PackedLineStore*>& stores, bool keep_duplicates,
                                      const MergedBlockVisit& visit);

}  // namespace linex::util
