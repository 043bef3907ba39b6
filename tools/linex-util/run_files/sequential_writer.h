// One sequential record: int32 LE payload length, the payload, the length again.
#pragma once

#include <cstddef>

#include "linex-util/run_files/output_file.h"

namespace linex::util {

void write_sequential_record(OutputFile& out, const unsigned char* payload, std::size_t size);

}  // namespace linex::util
