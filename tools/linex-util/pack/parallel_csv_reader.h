// Reading a large CSV file in two halves at once, on two threads: the rows of pack's own CSV do
// not depend on one another, so each half is parsed and packed into a collector of its own, and
// the second half's lines are added behind the first half's, as one reader would have added them.
#pragma once

#include <cstdint>
#include <string>

#include "linex-util/pack/line_collector.h"
#include "linex-util/readers/csv_line_reader.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

// Reads the CSV list `source` (the file `path`) into `collector`, whose current input it is.
// When the input is a regular file of some megabytes and the machine has more than one core, the
// rows are read in two halves at once. Bad input anywhere makes it read the rows again in one
// pass, so the message names the same first bad line as reading in one pass does.
// A list in nm whose every line lies above 2000 nm earns a note that it may be in Angstrom.
void read_csv_file(LineSource& source, const std::string& path, const CsvOptions& options, LineCollector& collector);

// read_csv_file, reading in halves files from `smallest_halved` bytes on (read_csv_file: 8 MiB):
// tests and fuzzing hold small files read in halves to what one pass reads.
void read_csv_file_halving_from(std::uint64_t smallest_halved, LineSource& source, const std::string& path,
                                const CsvOptions& options, LineCollector& collector);

}  // namespace linex::util
