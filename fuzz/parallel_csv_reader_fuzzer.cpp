// Fuzzes the reading of a CSV line list in two halves at once against reading it in one pass:
// whatever the bytes, both give the same lines in the same order and the same summary, or the
// same refusal (pack's refusal of a list in tenths among them). Pack halves only files of 8 MiB and more; here every input is halved, at the line
// that holds its middle byte.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "linex-util/common/errors.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/pack/parallel_csv_reader.h"
#include "linex-util/readers/csv_line_reader.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/readers/species_codes.h"
#include "scratch_directory.h"

namespace {

using namespace linex;
using namespace linex::util;

// What one reading gave: the refusal's message, or the packed records and the summary.
struct Reading {
  std::string refusal;
  std::string records;
  std::string summary;
};

Reading read(const std::string& path, std::uint64_t smallest_halved) {
  Reading r;
  try {
    LineSource source(path);
    LineCollector collector;
    collector.begin_input(source.name(), "CSV");
    CsvOptions options;
    options.air = true;
    const CsvReader reader(source, options);
    read_rows_in_halves_from(smallest_halved, reader, source, path, collector);
    // Pack's decision at the end of the list, without --species-convention.
    const InputTally& in = collector.tally().inputs.back();
    if (const std::optional<std::string> refusal = species_convention_refusal(in.name, in.species_codes)) {
      throw UsageError(*refusal);
    }
    if (const std::optional<std::string> error = held_species_code_error(in.name, in.species_codes)) {
      throw DataError(*error);
    }
    for (const PackedLineStore& store : collector.stores()) {
      for (PackedLineStore::Reader line(store); !line.done(); line.advance()) {
        unsigned char bytes[PackedLine::kSize];
        line.line().encode(bytes);
        r.records.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
      }
    }
    r.summary = render_summary(collector.tally(), "out");
  } catch (const DataError& e) {
    r.refusal = e.what();
  } catch (const UsageError& e) {
    r.refusal = e.what();
  }
  return r;
}

fuzzing::ScratchDirectory* g_dir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_standard_output();
  g_dir = new fuzzing::ScratchDirectory;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_dir->write("in", data, size);
  const std::string path = g_dir->file("in");
  const Reading halves = read(path, 0);
  const Reading one_pass = read(path, std::numeric_limits<std::uint64_t>::max());
  fuzzing::check(halves.refusal == one_pass.refusal, "halves refuse as one pass does");
  fuzzing::check(halves.records == one_pass.records, "halves pack the lines one pass packs, in its order");
  fuzzing::check(halves.summary == one_pass.summary, "halves sum up as one pass does");
  return 0;
}
