// Lines of one input that are the totals of lines of another: a multiplet, or a line with its
// hyperfine or isotopic components, given whole in one list and as its components in another
// (VALD's H alpha as one line, log gf 0.710; NIST's seven fine-structure components, whose gf
// add up to 10^0.710). Packing both counts its opacity twice.
//
// A line T of input A is the total of the lines of input B (B != A) that have T's species (ISPTAB
// row), a lower-energy entry that stands for the same energy as T's within packing precision
// (same_energy_entries(), as the duplicate rule compares them) and an IWL within kReachSteps of
// T's, when
//   - there are at least two of them, and at most kCrowdLines lines of T's species of B lie
//     within reach (a crowd that dense is no multiplet, and bounds the work per line);
//   - T's IWL lies within theirs, from the shortest to the longest, widened by kMarginSteps
//     either side;
//   - their gf add up to T's within 2 % (0.0086 dex);
//   - none of them alone is within 2 % of T's gf (T is not one of them given with a neighbour).
// The gf compared are the packed ones (each within 0.0005 dex of what the list gives).
// Such a T is left out whichever input comes first; its components take T's damping values
// where they have none, so that no broadening is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/packed_line_store.h"

namespace linex::util {

// How far components may lie from their total: 1e-4 relative (200 steps of 5e-7), 66 pm at
// H alpha, whose components span 20 pm; hyperfine and isotopic patterns of optical lines span
// a few picometres to some tens.
inline constexpr std::int64_t kReachSteps = 200;
// The total, a multiplet's centre of gravity, lies among its components; two sources' wavelengths
// of one line differ by up to some parts in 10^6, so the span is widened by 1e-5 (20 steps)
// either side, as within a NIST table.
inline constexpr std::int64_t kMarginSteps = 20;
inline constexpr std::size_t kCrowdLines = 256;

struct TotalsFound {
  // For each input, the lines left out as totals: their places in the store's IWL order
  // (0 = its first line), ascending.
  std::vector<std::vector<std::size_t>> left_out;
  std::vector<CrossTotals> totals;  // ordered by species row, then the inputs
};

// Finds the totals among the lines of `stores` (each sorted), and gives their components the
// totals' damping values where they have none.
TotalsFound find_cross_input_totals(const std::vector<PackedLineStore*>& stores);

}  // namespace linex::util
