// linex-bench-sources-gen: writes the sources file beside a large packed list, for timing
// `linex-util sources` against linex's own run on the same list.
//
//   linex-bench-sources-gen LIST
//
// LIST.sources describes every record of LIST as pack would: one input, record k from its line
// k + 2, a reference set of seven quantities for every other record out of 64 distinct ones.
#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/sources_file.h"

int main(int argc, char** argv) {
  using namespace linex::util;
  if (argc != 2) {
    std::fprintf(stderr, "usage: linex-bench-sources-gen LIST\n");
    return 2;
  }
  const std::string list_path = argv[1];
  SourcesTables t;
  t.quantities = {"wavelength", "lower_energy", "upper_energy", "log_gf", "radiative_damping", "stark_damping",
                  "waals_damping", "lande", "lower_lande", "upper_lande", "line"};
  t.inputs = {{"big.vald", 0, false, {}, "VALD extract", "air", IsotopicScaling::kScaled}};
  for (std::uint32_t r = 0; r < 64; ++r) t.references.push_back({0, r + 1, "R" + std::to_string(r), "reference " + std::to_string(r)});
  for (std::uint32_t s = 0; s < 64; ++s) {
    CitationSet set;
    for (std::uint8_t q = 0; q < 7; ++q) set.push_back({q, (s + q) % 64});
    t.sets.push_back(set);
  }
  SourcesWriter writer(t);
  InputFile list(list_path);
  std::vector<unsigned char> block(1u << 20);
  std::uint64_t k = 0;
  for (std::size_t n; (n = list.read(block.data(), block.size())) > 0;) {
    for (std::size_t i = 0; i + 16 <= n; i += 16, ++k) {
      writer.add(block.data() + i, {0, k + 2, k % 2 == 0 ? static_cast<std::uint32_t>(k / 2 % 64) : kNoCitations});
    }
  }
  OutputFile out(sources_path_of(list_path));
  out.write(writer.finish());
  out.commit();
  std::printf("%llu records\n", static_cast<unsigned long long>(k));
  return 0;
}
