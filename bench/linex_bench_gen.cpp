// linex-bench-gen: writes a run directory with a large sorted line list for the benchmarks.
//
//   linex-bench-gen DIR --records N [--selected F] [--window whole|1nm] [--vacuum] [--sparse]
//                       [--from-nm A] [--to-nm B] [--window-density D]
//
// DIR receives fort.11 (N packed records sorted by IWL), fort.93 (the run header) and empty
// fort.12 and fort.14.
//
// --window whole: the records are spread evenly in IWL over A..B nm (default 300..3000) and the
// header's window covers all of them, so the scan reads the whole list.
// --window 1nm: WLBEG 500 nm, WLEND 501 nm. The scan reads IWL(499 nm)..IWL(502 nm); the band
// 498..503 nm holds D records per IWL step (default 1, about 4000 records per nm), the other
// records are spread evenly over A..498 nm and 503..B nm (default 100..100000).
// --sparse (1nm only): every record below the band is an all-zero record (IWL 0, ISPC 0: sorted
// first and never selected), left as a hole in the file, so only the band and the records above
// it take disk space and time to write.
//
// A fraction F (default 0.8) of the records is selected (ISPC <= 0 with a species); the rest
// have a positive ISPC. Values are pseudo-random but the same for the same arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"

namespace {

using linex::PackedLine;
using linex::RunHeader;
using linex::kWlstep;

constexpr double kResolution = 500000.0;
constexpr std::size_t kChunkRecords = 65536;  // 1 MiB per write

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "linex-bench-gen: %s\n", what.c_str());
  std::exit(2);
}

std::int32_t iwl_of(double nm) { return static_cast<std::int32_t>(std::lround(std::log(nm) / kWlstep)); }
double nm_of(std::int32_t iwl) { return linex::vacuum_nm_of_iwl(iwl); }

struct Options {
  std::string dir;
  std::int64_t records = 0;
  double selected = 0.8;
  bool one_nm = false;
  bool vacuum = false;
  bool sparse = false;
  double from_nm = 0.0;  // 0: the window mode's default
  double to_nm = 0.0;
  double window_density = 1.0;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--records") o.records = std::atoll(value().c_str());
    else if (a == "--selected") o.selected = std::atof(value().c_str());
    else if (a == "--window") {
      const std::string w = value();
      if (w != "whole" && w != "1nm") die("--window takes whole or 1nm");
      o.one_nm = w == "1nm";
    } else if (a == "--vacuum") o.vacuum = true;
    else if (a == "--air") o.vacuum = false;
    else if (a == "--sparse") o.sparse = true;
    else if (a == "--from-nm") o.from_nm = std::atof(value().c_str());
    else if (a == "--to-nm") o.to_nm = std::atof(value().c_str());
    else if (a == "--window-density") o.window_density = std::atof(value().c_str());
    else if (!a.empty() && a[0] != '-' && o.dir.empty()) o.dir = a;
    else die("unknown argument " + a);
  }
  if (o.dir.empty() || o.records < 1) die("usage: linex-bench-gen DIR --records N [options]");
  if (o.from_nm == 0.0) o.from_nm = o.one_nm ? 100.0 : 300.0;
  if (o.to_nm == 0.0) o.to_nm = o.one_nm ? 100000.0 : 3000.0;
  if (o.sparse && !o.one_nm) die("--sparse needs --window 1nm");
  return o;
}

// `count` records spread evenly over IWL first..last (inclusive); `zero` ones are all-zero.
struct Segment {
  std::int64_t count = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool zero = false;
};

std::uint64_t mix(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Species codes whose |ISPC| div 10 has a species: H I, C II, O I, Fe I, Fe II, Ni I, Ca II.
constexpr std::int16_t kSpeciesCodes[] = {-10, -211, -360, -3510, -3521, -4060, -2101};

PackedLine record_at(std::int64_t n, const Segment& s, std::int64_t k, std::uint64_t select_below) {
  PackedLine l;
  if (s.zero) return l;
  const std::int64_t span = static_cast<std::int64_t>(s.last) - s.first + 1;
  l.iwl = static_cast<std::int32_t>(s.first + (s.count > 1 ? k * span / s.count : 0));
  const std::uint64_t h = mix(static_cast<std::uint64_t>(n));
  const bool selected = (h % 1000000) < select_below;
  const std::int16_t code = kSpeciesCodes[(h >> 20) % std::size(kSpeciesCodes)];
  l.ispc = selected ? code : static_cast<std::int16_t>(-code + 1000);
  // TABLOG index 16384 + 1000 x is 10^x: energies 10^0..10^5 cm^-1, gf 10^-4..10^1, damping
  // 10^4..10^9.
  l.ixen = static_cast<std::uint16_t>(16384 + (h >> 24) % 5000);
  l.ixgf = static_cast<std::uint16_t>(12384 + (h >> 36) % 5000);
  l.ixd1 = static_cast<std::uint16_t>(20384 + (h >> 44) % 5000);
  l.ixd2 = static_cast<std::uint16_t>(20384 + (h >> 48) % 5000);
  l.ixd3 = static_cast<std::uint16_t>(20384 + (h >> 52) % 4000);
  return l;
}

void write_all(int fd, const void* p, std::size_t n, std::int64_t offset, const std::string& name) {
  const auto* b = static_cast<const unsigned char*>(p);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, b, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) die("cannot write " + name + ": " + std::strerror(errno));
    b += w;
    n -= static_cast<std::size_t>(w);
    offset += w;
  }
}

void write_file(const std::string& name, const std::vector<unsigned char>& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + name + ": " + std::strerror(errno));
  write_all(fd, bytes.data(), bytes.size(), 0, name);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);

  double wlbeg = 0.0, wlend = 0.0;
  std::vector<Segment> segments;
  if (!o.one_nm) {
    const std::int32_t first = iwl_of(o.from_nm), last = iwl_of(o.to_nm);
    segments.push_back({o.records, first, last, false});
    // IWLLO = IWL(WLBEG - 1 nm) and IWLHI = IWL(WLEND + 1 nm) lie just outside the list.
    wlbeg = nm_of(first) + 0.5;
    wlend = nm_of(last) - 0.5;
  } else {
    wlbeg = 500.0;
    wlend = 501.0;
    const std::int32_t band_first = iwl_of(498.0), band_last = iwl_of(503.0);
    const std::int32_t low = iwl_of(o.from_nm), high = iwl_of(o.to_nm);
    const std::int64_t band = std::llround(o.window_density * (band_last - band_first + 1));
    const std::int64_t rest = o.records - band;
    if (rest < 2 || low >= band_first || high <= band_last) die("too few records or bad range for --window 1nm");
    const double below_span = band_first - low, above_span = high - band_last;
    std::int64_t above = std::llround(static_cast<double>(rest) * above_span / (below_span + above_span));
    if (o.sparse) above = std::min<std::int64_t>(rest - 1, 100000);
    segments.push_back({rest - above, low, band_first - 1, o.sparse});
    segments.push_back({band, band_first, band_last, false});
    segments.push_back({above, band_last + 1, high, false});
  }

  const std::string list_name = o.dir + "/fort.11";
  const int fd = ::open(list_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + list_name + ": " + std::strerror(errno));
  if (::ftruncate(fd, static_cast<off_t>(o.records * 16)) != 0) die("cannot size " + list_name);
  const auto select_below = static_cast<std::uint64_t>(std::llround(o.selected * 1e6));
  std::vector<unsigned char> chunk(kChunkRecords * PackedLine::kSize);
  std::int64_t n = 0;  // records before the current one
  for (const Segment& s : segments) {
    if (s.zero) {  // the hole left by ftruncate reads as all-zero records
      n += s.count;
      continue;
    }
    std::size_t used = 0;
    std::int64_t chunk_start = n;
    for (std::int64_t k = 0; k < s.count; ++k, ++n) {
      const PackedLine l = record_at(n, s, k, select_below);
      l.encode(chunk.data() + used * PackedLine::kSize);
      if (++used == kChunkRecords || k + 1 == s.count) {
        write_all(fd, chunk.data(), used * PackedLine::kSize, chunk_start * 16, list_name);
        used = 0;
        chunk_start = n + 1;
      }
    }
  }
  if (::close(fd) != 0) die("cannot close " + list_name);

  std::vector<unsigned char> payload(RunHeader::kReadSize, 0);
  unsigned char* p = payload.data();
  linex::store_i32(p + RunHeader::kIfvac, o.vacuum ? 1 : 0);
  linex::store_f64(p + RunHeader::kWlbeg, wlbeg);
  linex::store_f64(p + RunHeader::kWlend, wlend);
  linex::store_f64(p + RunHeader::kResolu, kResolution);
  linex::store_f64(p + RunHeader::kRatio, 1.0 + 1.0 / kResolution);
  linex::store_f64(p + RunHeader::kRatiolg, std::log(1.0 + 1.0 / kResolution));
  std::vector<unsigned char> header(payload.size() + 8);
  linex::store_i32(header.data(), static_cast<std::int32_t>(payload.size()));
  std::memcpy(header.data() + 4, payload.data(), payload.size());
  linex::store_i32(header.data() + 4 + payload.size(), static_cast<std::int32_t>(payload.size()));
  write_file(o.dir + "/fort.93", header);
  write_file(o.dir + "/fort.12", {});
  write_file(o.dir + "/fort.14", {});

  return 0;
}
