// The conversion's own cost per line, without files: convert_line() one line at a time (batches
// of one) against convert_lines() in full batches, over a million selected lines spread like the
// benchmark's list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/value_tables.h"
#include "run/line_conversion.h"

namespace {

using namespace linex;

// Parallel arrays: ispx[i] belongs to lines[i], so an entry must be added to or dropped from both
// together.
struct Input {
  std::vector<PackedLine> lines;
  std::vector<std::int32_t> ispx;
};

// Built on the first call and then shared by both benchmarks, which call it before their timed
// loops so that generation is not measured.
const Input& input() {
  static const Input in = [] {
    Input r;
    std::uint64_t x = 88172645463325252ull;
    const std::int32_t first = static_cast<std::int32_t>(std::lround(std::log(300.0) / kWlstep));
    const std::int32_t last = static_cast<std::int32_t>(std::lround(std::log(3000.0) / kWlstep));
    const std::size_t n = 1 << 20;
    for (std::size_t i = 0; i < n; ++i) {
      // One xorshift step; the state must never be zero, or it would stay zero. It runs before the
      // skip below, so dropped records still advance the sequence.
      x ^= x << 13; x ^= x >> 7; x ^= x << 17;
      PackedLine l;
      // Widened to 64 bits because i reaches 2^20 - 1, so a span above 2048 would overflow 32
      // bits. IWL never decreases with i and stays below last.
      l.iwl = first + static_cast<std::int32_t>(static_cast<std::int64_t>(last - first) * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(n));
      // Gives -10 to -4000 in steps of 10: a remainder of 350 becomes -3510, which is row 351.
      l.ispc = static_cast<std::int16_t>(-10 * static_cast<std::int32_t>(1 + x % 400));
      l.ixen = static_cast<std::uint16_t>(16384 + (x >> 24) % 5000);
      l.ixgf = static_cast<std::uint16_t>(12384 + (x >> 36) % 5000);
      l.ixd1 = static_cast<std::uint16_t>(20384 + (x >> 44) % 5000);
      l.ixd2 = static_cast<std::uint16_t>(20384 + (x >> 48) % 5000);
      l.ixd3 = static_cast<std::uint16_t>(20384 + (x >> 52) % 4000);
      const std::int32_t ispx = species_index(l.ispc);
      // Rows without a species are left out, so the list can hold fewer than n lines.
      if (ispx == 0) continue;
      r.lines.push_back(l);
      r.ispx.push_back(ispx);
    }
    return r;
  }();
  return in;
}

ConversionConstants constants(bool air) {
  ConversionConstants c;
  c.ifvac = air ? 0 : 1;
  c.ratiolg = std::log(1.0 + 1.0 / 500000.0);
  // The cast truncates: log(300) / ratiolg is about 2851894.09, giving 2851894.
  c.igrid0 = static_cast<std::int32_t>(std::log(300.0) / c.ratiolg);
  return c;
}

void BM_LineByLine(benchmark::State& state) {
  const Input& in = input();
  // Argument 0 runs the air case, 1 the vacuum case.
  const ConversionConstants c = constants(state.range(0) == 0);
  Tablog tablog;
  CompactLine compact;
  FullLineArea::Line full;
  for (auto _ : state) {
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
      convert_line(in.lines[i], in.ispx[i], c, tablog, compact, full);
      benchmark::DoNotOptimize(compact);
      benchmark::DoNotOptimize(full);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.lines.size()));
}
BENCHMARK(BM_LineByLine)->Arg(0)->Arg(1);

void BM_Batched(benchmark::State& state) {
  const Input& in = input();
  const ConversionConstants c = constants(state.range(0) == 0);
  Tablog tablog;
  CompactLine compact[kConversionBatch];
  FullLineArea::Line full[kConversionBatch];
  for (auto _ : state) {
    // The bound keeps each full batch inside both vectors.
    for (std::size_t i = 0; i + kConversionBatch <= in.lines.size(); i += kConversionBatch) {
      convert_lines(&in.lines[i], &in.ispx[i], kConversionBatch, c, tablog, compact, full);
      benchmark::DoNotOptimize(compact);
      benchmark::DoNotOptimize(full);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.lines.size()));
}
BENCHMARK(BM_Batched)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
