// linex-bench-csv-gen: writes a CSV line list for the pack benchmark.
//
//   linex-bench-csv-gen FILE --lines N [--order sorted|shuffled]
//
// FILE receives the header of pack's CSV (wavelength_nm, species, loggf, elo_cm1, damp1..3,
// select) and N lines over 300..3000 nm, about 64 bytes each, as a line list holds them:
// wavelengths with 4 decimals, log gf and energies with 3, damping values with 4 significant
// digits, species of the iron group and the light elements, neutral and once ionised. --order
// sorted (default) writes them by increasing wavelength, as line lists come; shuffled in a
// pseudo-random order (the same for the same N), so that pack has to sort. Values are
// pseudo-random but the same for the same arguments.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "linex-bench-csv-gen: %s\n", what.c_str());
  std::exit(2);
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A uniform number in [0, 1) from bits `shift`.. of h.
double unit(std::uint64_t h, int shift) { return static_cast<double>((h >> shift) & 0xFFFFF) / 1048576.0; }

constexpr const char* kSpecies[] = {"1.00", "6.00", "6.01", "8.00", "11.00", "12.00", "12.01", "14.00",
                                    "14.01", "20.00", "20.01", "22.00", "22.01", "24.00", "24.01", "26.00",
                                    "26.01", "27.00", "28.00", "28.01"};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  long long lines = 0;
  bool shuffled = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lines" && i + 1 < argc) {
      lines = std::atoll(argv[++i]);
    } else if (a == "--order" && i + 1 < argc) {
      const std::string o = argv[++i];
      if (o != "sorted" && o != "shuffled") die("--order takes sorted or shuffled");
      shuffled = o == "shuffled";
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      path = a;
    } else {
      die("unknown argument " + a);
    }
  }
  if (path.empty() || lines < 1) die("usage: linex-bench-csv-gen FILE --lines N [--order sorted|shuffled]");

  // Line k lies at 300 nm * 10^(k / N): evenly in log wavelength, like the IWL scale.
  std::vector<std::uint32_t> order(static_cast<std::size_t>(lines));
  std::iota(order.begin(), order.end(), 0u);
  if (shuffled) {
    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[mix(i) % (i + 1)]);
  }
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) die("cannot write " + path + ": " + std::strerror(errno));
  std::fputs("wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n", out);
  for (const std::uint32_t k : order) {
    const std::uint64_t h = mix(k);
    const double nm = 300.0 * std::pow(10.0, static_cast<double>(k) / static_cast<double>(lines));
    std::fprintf(out, "%.4f,%s,%.3f,%.3f,%.3e,%.3e,%.3e,1\n", nm, kSpecies[h % std::size(kSpecies)],
                 -5.0 + 6.0 * unit(h, 8), 60000.0 * unit(h, 28), 1e7 * std::pow(100.0, unit(h, 40)),
                 1e-7 * std::pow(1000.0, unit(mix(h), 8)), 1e-9 * std::pow(100.0, unit(mix(h), 28)));
  }
  if (std::fclose(out) != 0) die("cannot write " + path);
  return 0;
}
