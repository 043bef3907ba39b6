#include "run/line_scan.h"

#include "run/numeric.h"

namespace linex {

namespace {

// Kept out of the loop on purpose: inlined there, GCC 12 assembles the area's 8- and 16-byte
// stores through the stack and the loop stalls on store forwarding (a fifth of the scan's own
// time); out of line the copy is a plain sequence of moves.
[[gnu::noinline]] void set_full_line(FullLineArea& full, const FullLineArea::Line& fields) {
  full.set_line(fields);
}

}  // namespace

std::int32_t scan_lines(const ScanInputs& in, LineList& list, LineFiles& out, const Tablog& tablog,
                        FullLineArea& full, RunHeader& header) {
  std::int32_t i = in.ifirst;
  // The counter is 32-bit; i <= NRECS <= 49,999,999 keeps i + 1 in range.
  for (; i <= in.nrecs; ++i) {
    const PackedLine line = PackedLine::decode(list.scan_record(i, in.nrecs));
    if (line.iwl > in.iwlhi) return i;
    const std::int32_t ispx = species_index(line.ispc);
    if (ispx == 0) continue;
    CompactLine compact;
    FullLineArea::Line fields;
    convert_line(line, ispx, in.constants, tablog, compact, fields);
    set_full_line(full, fields);
    out.append(compact, full);
    header.set_nlines(wrapping_add32(header.nlines(), 1));
  }
  return i;
}

}  // namespace linex
