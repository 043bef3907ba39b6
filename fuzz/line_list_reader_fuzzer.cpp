// Fuzzes one of pack's line list readers through the pack command: the input is the whole file,
// packed with --format NAME and the options of the reader's row in the table of readers. Built
// once per reader, LINEX_FUZZ_HARNESS naming the row by its harness (vald_reader, ...); see
// pack_fuzz_support.h for what must hold.
#include <cstddef>
#include <cstdint>

#include "pack_fuzz_support.h"

namespace {
linex::fuzzing::PackHarness* g_harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_harness = new linex::fuzzing::PackHarness(LINEX_FUZZ_HARNESS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_harness->run(data, size);
  return 0;
}
