// Reading a large list of independent rows (pack's own CSV) in two halves at once, on two
// threads: each half is parsed and packed into a collector of its own, and the second half's
// lines are added behind the first half's, as one reader would have added them.
#pragma once

#include <cstdint>
#include <string>

#include "linex-util/pack/line_collector.h"
#include "linex-util/readers/line_list_readers.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

// Reads the rows of `source` (the file `path`, its header read by `reader`) into `collector`,
// whose current input it is, and adds the reader's closing note. When the input is a regular
// file of some megabytes and the machine has more than one core, the rows are read in two halves
// at once. Bad input anywhere makes it read the rows again in one pass, so the message names the
// same first bad line as reading in one pass does.
void read_rows_in_halves(const RowReader& reader, LineSource& source, const std::string& path,
                         LineCollector& collector);

// read_rows_in_halves, reading in halves files from `smallest_halved` bytes on (8 MiB there):
// tests and fuzzing hold small files read in halves to what one pass reads.
void read_rows_in_halves_from(std::uint64_t smallest_halved, const RowReader& reader, LineSource& source,
                              const std::string& path, LineCollector& collector);

}  // namespace linex::util
