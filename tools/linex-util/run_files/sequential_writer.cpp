/*
 * Builds the complete framed record in memory first, then passes it to the output file in a single
 * write.
 */
#include "linex-util/run_files/sequential_writer.h"

#include <vector>

#include "format/record_frame.h"

namespace linex::util {

void write_sequential_record(OutputFile& out, const unsigned char* payload, std::size_t size) {
  const std::vector<unsigned char> record = framed_record(payload, size);
  out.write(record.data(), record.size());
}

}  // namespace linex::util
