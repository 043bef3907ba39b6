// Fuzzes the reading of the run header: the input (after a first byte choosing the kind of file)
// is the whole header file. The bytes go into a memory file connected the way the run connects
// unit 93, or through a pipe (a file that cannot be positioned); read_sequential_record() must
// then end exactly as an independent reading of the same bytes says: the items of the first
// record (sub-records joined), or error 24 or 67, and never anything else.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/failure.h"
#include "files/sequential_record.h"
#include "files/unit.h"
#include "format/run_header.h"
#include "fuzz_support.h"
#include "support/invariants.h"

namespace {

using linex::fuzzing::check;

int g_memory_file = -1;

linex::ConnectSettings header_settings() {
  linex::ConnectSettings s;
  s.position = linex::ConnectSettings::Position::kStartTruncating;
  return s;
}

// Reads the header record from `unit`; returns 0 or the error number the run would end with.
int read_header(linex::Unit& unit, unsigned char* items) {
  try {
    linex::read_sequential_record(unit, items, linex::RunHeader::kReadSize);
    return 0;
  } catch (const linex::Failure& failure) {
    return failure.error;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_memory_file = ::memfd_create("fort.93", 0);
  if (g_memory_file < 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 60000) return 0;  // a pipe holds 64 KiB without a reader
  const bool through_pipe = (data[0] & 1) != 0;
  const linex::testing::Bytes file(data + 1, data + size);
  const linex::testing::HeaderRead expected =
      linex::testing::read_header_items(file, linex::RunHeader::kReadSize);

  unsigned char items[linex::RunHeader::kReadSize];
  std::memset(items, 0xA5, sizeof items);
  int error = 0;
  if (through_pipe) {
    int fds[2];
    if (::pipe(fds) != 0) __builtin_trap();
    if (!file.empty() && ::write(fds[1], file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
      __builtin_trap();
    }
    ::close(fds[1]);
    linex::Unit unit;
    unit.adopt(93, fds[0], "pipe");
    error = read_header(unit, items);
    ::close(fds[0]);
  } else {
    if (::ftruncate(g_memory_file, 0) != 0) __builtin_trap();
    if (!file.empty() && ::pwrite(g_memory_file, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) {
      __builtin_trap();
    }
    linex::Unit unit;
    unit.connect(93, "/proc/self/fd/" + std::to_string(g_memory_file), header_settings());
    error = read_header(unit, items);
    check(unit.close() == 0, "closing the header unit");
  }

  check(error == expected.error, "the read ends with the error the bytes call for");
  if (error == 0) {
    check(std::memcmp(items, expected.items.data(), sizeof items) == 0,
          "the items are the first record's payload bytes");
  }
  return 0;
}
