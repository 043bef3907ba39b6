// The sources file pack writes beside the packed list: the record of where each packed line came
// from, built as the merged lines are written (run_files/sources_file.h has its layout).
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/sources_file.h"

namespace linex::util {

// The size and SHA-256 of each input that is a regular file, read once more on a thread of their
// own while pack reads the inputs (from the page cache, mostly): started before the reading.
using InputDigests = std::vector<std::optional<std::pair<std::uint64_t, Sha256::Digest>>>;
std::future<InputDigests> start_input_digests(const std::vector<std::string>& inputs);

class ListSources {
 public:
  // `inputs`: the inputs as given, in the collector's order, and their digests.
  ListSources(LineCollector& collector, const std::vector<std::string>& inputs, std::future<InputDigests>& digests);

  // The packed record `record` (16 bytes), written next into the list, came from `origin`.
  void add(const unsigned char* record, const LineOrigin& origin) {
    writer_.add(record, {origin.input, origin.line, collector_.citations_of(origin.input, origin.line)});
  }

  // Writes the sources file beside the list `list_path` under a temporary name, synced; publish()
  // renames it into place. Done before the list itself is published, so that running out of
  // memory or space here leaves both files as they were.
  void finish_beside(const std::string& list_path);
  void publish();

 private:
  LineCollector& collector_;
  SourcesWriter writer_;
  std::unique_ptr<OutputFile> out_;
};

// The tables of the inputs' sources, their sizes and digests filled in.
SourcesTables input_sources(LineCollector& collector, const std::vector<std::string>& inputs,
                            const InputDigests& digests);

}  // namespace linex::util
