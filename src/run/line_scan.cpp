#include "run/line_scan.h"

#include "format/numeric.h"
#include "system/stop_request.h"

namespace linex {

namespace {

// Selected lines waiting for their conversion. Lines are converted and appended in the order
// they were selected, and always before anything else happens that could end the scan (a read
// of the list, a stop request, the end of the window), so the files see exactly what a
// line-by-line conversion would have given them.
class Pending {
 public:
  bool full() const { return n_ == kConversionBatch; }
  void add(const PackedLine& line, std::int32_t ispx) {
    lines_[n_] = line;
    ispx_[n_] = ispx;
    ++n_;
  }

  void convert_and_append(const ConversionConstants& constants, const Tablog& tablog, LineFiles& out,
                          RunHeader& header) {
    const std::size_t n = n_;
    n_ = 0;
    if (n == 0) return;
    convert_lines(lines_, ispx_, n, constants, tablog, compact_, fields_);
    for (std::size_t k = 0; k < n; ++k) {
      out.append(compact_[k], fields_[k]);
      header.set_nlines(wrapping_add32(header.nlines(), 1));
    }
  }

 private:
  PackedLine lines_[kConversionBatch];
  std::int32_t ispx_[kConversionBatch];
  std::size_t n_ = 0;
  // The converted values, kept here so that they are not set to zero afresh for every batch.
  CompactLine compact_[kConversionBatch];
  FullLineArea::Line fields_[kConversionBatch];
};

}  // namespace

std::int64_t scan_lines(const ScanInputs& in, LineList& list, LineFiles& out, const Tablog& tablog,
                        RunHeader& header) {
  Pending pending;
  const auto settle = [&] { pending.convert_and_append(in.constants, tablog, out, header); };
  // 64 bits, so the counter can pass NRECS = 2147483647 when the list runs out.
  std::int64_t i = in.ifirst;
  while (i <= in.nrecs) {
    const LineList::Block block = list.scan_block(i, in.nrecs);
    const unsigned char* record = block.bytes;
    for (const std::int64_t end = i + block.count; i < end; ++i, record += PackedLine::kSize) {
      if (stop_signal() != 0) {
        settle();
        stop_if_requested();
      }
      const PackedLine line = PackedLine::decode(record);
      if (line.iwl > in.iwlhi) {
        settle();
        return i;
      }
      const std::int32_t ispx = species_index(line.ispc);
      if (ispx == 0) continue;
      pending.add(line, ispx);
      if (pending.full()) settle();
    }
    settle();
  }
  return i;
}

}  // namespace linex
