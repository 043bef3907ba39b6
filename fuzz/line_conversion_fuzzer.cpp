// Fuzzes the per-line work of the scan: the 16-byte record as read (PackedLine::decode), the
// species lookup, and convert_line() with fuzzed run constants (RATIOLG, IGRID0, IFVAC), followed
// by encoding both output records. Input: the record, then RATIOLG (8 bytes), IGRID0 and IFVAC
// (4 bytes each), all little-endian; missing bytes read as zeros.
//
// Beyond the sanitizers' checks, every output field must be the one its inputs determine: the
// table values by their indexes, the vacuum wavelength by IWL, the air wavelength by VACAIR only
// when IFVAC is 0, the species fields by ISPX, and the records must decode to what was encoded.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/numeric.h"
#include "format/species.h"
#include "format/value_tables.h"
#include "fuzz_support.h"
#include "run/flush_to_zero.h"
#include "run/line_conversion.h"

namespace {

using linex::fuzzing::check;

constexpr std::size_t kInputBytes = linex::PackedLine::kSize + 8 + 4 + 4;

linex::Tablog g_tablog;

template <typename T>
bool same_bits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  linex::enable_flush_to_zero();  // as the program runs
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned char in[kInputBytes] = {};
  std::memcpy(in, data, size < kInputBytes ? size : kInputBytes);

  const linex::PackedLine line = linex::PackedLine::decode(in);
  unsigned char again[linex::PackedLine::kSize];
  line.encode(again);
  check(std::memcmp(again, in, sizeof again) == 0, "a packed record encodes back to its bytes");

  const std::int32_t ispx = linex::species_index(line.ispc);
  check(ispx >= 0 && ispx <= 594, "ISPX is 0 or a species index");
  if (line.ispc > 0) check(ispx == 0, "a positive ISPC is never converted");
  if (ispx == 0) return 0;

  linex::ConversionConstants run;
  run.ratiolg = linex::load_f64(in + 16);
  run.igrid0 = linex::load_i32(in + 24);
  run.ifvac = linex::load_i32(in + 28);

  linex::CompactLine compact;
  linex::FullLineArea::Line full;
  linex::convert_line(line, ispx, run, g_tablog, compact, full);

  check(compact.ispx == ispx && full.ispx == ispx, "both records carry ISPX");
  check(same_bits(compact.enlo, g_tablog[line.ixen]) && same_bits(full.enlo, compact.enlo),
        "ENLO is TABLOG(IXEN) in both records");
  check(same_bits(full.gf, g_tablog[line.ixgf]), "GF is TABLOG(IXGF)");
  check(same_bits(full.d1, g_tablog[line.ixd1]) && same_bits(full.d2, g_tablog[line.ixd2]) &&
            same_bits(full.d3, g_tablog[line.ixd3]),
        "the damping values are TABLOG(IXD1..3)");
  check(same_bits(full.enlod, static_cast<double>(full.enlo)), "ENLOD is ENLO widened");
  const double wl_vacuum = std::exp(static_cast<double>(line.iwl) * linex::kWlstep);
  check(same_bits(full.wlvacd, wl_vacuum), "WLVACD is exp(IWL * WLSTEP)");
  check(same_bits(full.wlout, run.ifvac == 0 ? linex::vacair(wl_vacuum) : wl_vacuum),
        "WLOUT is the air wavelength exactly when IFVAC is 0");
  check(same_bits(full.spcode, linex::species_code(ispx)), "SPCODE follows from ISPX");
  check(same_bits(full.loggf, static_cast<float>(std::log10(static_cast<double>(full.gf)))),
        "LOGGF is log10(GF)");

  unsigned char c[linex::CompactLine::kSize];
  compact.encode(c);
  const linex::CompactLine c2 = linex::CompactLine::decode(c);
  check(c2.kpos == compact.kpos && same_bits(c2.gfnu, compact.gfnu) && c2.ispx == compact.ispx &&
            same_bits(c2.enlo, compact.enlo) && same_bits(c2.d1nu, compact.d1nu) &&
            same_bits(c2.d2nu, compact.d2nu) && same_bits(c2.d3nu, compact.d3nu),
        "the compact record decodes to what was encoded");
  check(linex::load_le32(c + linex::CompactLine::kSpare) == 0, "the compact record's spare is 0");

  // A batch gives the line the same bits as converting it alone, wherever the line stands in the
  // batch and whatever its neighbours are.
  const std::size_t n = 1 + in[31] % linex::kConversionBatch;
  const std::size_t at = in[30] % n;
  linex::PackedLine lines[linex::kConversionBatch];
  std::int32_t indexes[linex::kConversionBatch];
  for (std::size_t k = 0; k < n; ++k) {
    lines[k] = line;
    indexes[k] = ispx;
    if (k == at) continue;  // the line itself, among neighbours that differ from it
    lines[k].iwl = linex::wrapping_add32(line.iwl, static_cast<std::int32_t>(k) - static_cast<std::int32_t>(at));
    lines[k].ixgf = static_cast<std::uint16_t>(line.ixgf + 7 * (k + 1));
  }
  linex::CompactLine batch_compact[linex::kConversionBatch];
  linex::FullLineArea::Line batch_full[linex::kConversionBatch];
  linex::convert_lines(lines, indexes, n, run, g_tablog, batch_compact, batch_full);
  unsigned char c_batch[linex::CompactLine::kSize];
  unsigned char c_single[linex::CompactLine::kSize];
  batch_compact[at].encode(c_batch);
  compact.encode(c_single);
  check(std::memcmp(c_batch, c_single, sizeof c_batch) == 0, "a batch converts the compact record bit for bit");

  linex::FullLineArea area;
  area.prepare();
  unsigned char f_batch[linex::FullLineArea::kSize];
  unsigned char f_single[linex::FullLineArea::kSize];
  area.encode(batch_full[at], f_batch);
  area.encode(full, f_single);
  check(std::memcmp(f_batch, f_single, sizeof f_batch) == 0, "a batch converts the full record bit for bit");

  area.set_line(full);
  check(std::memcmp(area.bytes(), f_single, sizeof f_single) == 0, "encode() writes what set_line() sets");
  const linex::FullLineArea::Line f2 = linex::FullLineArea::decode(area.bytes());
  check(same_bits(f2.wlout, full.wlout) && same_bits(f2.enlod, full.enlod) &&
            same_bits(f2.enupd, full.enupd) && same_bits(f2.wlvacd, full.wlvacd) &&
            f2.ispx == full.ispx && same_bits(f2.d1, full.d1) && same_bits(f2.d2, full.d2) &&
            same_bits(f2.d3, full.d3) && same_bits(f2.loggf, full.loggf) &&
            same_bits(f2.spcode, full.spcode) && same_bits(f2.enlo, full.enlo) &&
            same_bits(f2.gf, full.gf),
        "the full record decodes to what was encoded");
  return 0;
}
