// The sources file pack writes beside the packed list: the record of where each packed line came
// from, built as the merged lines are written (run_files/sources_file.h has its layout).
#pragma once

#include <string>
#include <vector>

#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/run_files/sources_file.h"

namespace linex::util {

class ListSources {
 public:
  // `inputs`: the inputs as given, in the collector's order. Reads each input that is a regular
  // file once more for its size and SHA-256.
  ListSources(LineCollector& collector, const std::vector<std::string>& inputs);

  // The packed record `record` (16 bytes), written next into the list, came from `origin`.
  void add(const unsigned char* record, const LineOrigin& origin) {
    writer_.add(record, {origin.input, origin.line, collector_.citations_of(origin.input, origin.line)});
  }

  // Writes the sources file beside the list `list_path` (written and renamed into place).
  void write_beside(const std::string& list_path);

 private:
  LineCollector& collector_;
  SourcesWriter writer_;
};

// The tables of the inputs' sources, their sizes and digests filled in.
SourcesTables input_sources(LineCollector& collector, const std::vector<std::string>& inputs);

}  // namespace linex::util
