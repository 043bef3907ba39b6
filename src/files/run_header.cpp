/*
 * Moves the header's bytes as one sequential record: kReadSize in, kWrittenSize out.
 */
#include "files/run_header.h"

#include "files/sequential_record.h"

namespace linex {

void RunHeader::read_from(Unit& unit) { read_sequential_record(unit, bytes_.data(), kReadSize); }

void RunHeader::write_to(Unit& unit) const { write_sequential_record(unit, bytes_.data(), kWrittenSize); }

}  // namespace linex
