#include "run/line_scan.h"

#include "run/numeric.h"

namespace linex {

namespace {

// Out of line on purpose: the area's stores then stay a plain sequence of moves instead of
// being merged into the loop, where they would have to wait on the loads of the record.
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
