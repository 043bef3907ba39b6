/*
 * Reads one record into a local array from which the header is built, and writes a header's bytes
 * back as one record.
 */
#include "files/run_header_io.h"

#include <array>

#include "files/sequential_record.h"

namespace linex {

RunHeader read_run_header(Unit& unit) {
  std::array<unsigned char, RunHeader::kReadSize> read_form;
  read_sequential_record(unit, read_form.data(), read_form.size());
  return RunHeader::from_read_form(read_form.data());
}

void write_run_header(Unit& unit, const RunHeader& header) {
  write_sequential_record(unit, header.bytes(), RunHeader::kWrittenSize);
}

}  // namespace linex
