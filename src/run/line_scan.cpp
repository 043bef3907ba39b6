#include "run/line_scan.h"

#include "files/stop_request.h"
#include "format/numeric.h"

namespace linex {

namespace {

// Out of line on purpose: the area's stores then stay a plain sequence of moves instead of
// being merged into the loop, where they would have to wait on the loads of the record.
[[gnu::noinline]] void set_full_line(FullLineArea& full, const FullLineArea::Line& fields) {
  full.set_line(fields);
}

}  // namespace

std::int64_t scan_lines(const ScanInputs& in, LineList& list, LineFiles& out, const Tablog& tablog,
                        FullLineArea& full, RunHeader& header) {
  // 64 bits, so the counter can pass NRECS = 2147483647 when the list runs out.
  std::int64_t i = in.ifirst;
  for (; i <= in.nrecs; ++i) {
    stop_if_requested();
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
