// Reading one record of a sequential record file: each record is its payload framed by a 4-byte
// little-endian length word before and after it. Records of 2^31 bytes or more are split into
// sub-records framed the same way; a negative leading length word says another sub-record
// follows (its magnitude is the sub-record's length), and the payload is their concatenation.
#pragma once

#include <cstddef>

#include "files/unit.h"

namespace linex {

// Reads the next record of `unit` and fills `items_size` bytes of items from the start of its
// payload; payload bytes beyond the items are skipped without being stored. Fails with 24 when
// the file ends before the record does, 39 when reading fails and 67 when the payload is
// shorter than the items.
void read_sequential_record(Unit& unit, unsigned char* items, std::size_t items_size);

// Writes one record framed by its length words as a single write at the unit's position (see
// Unit::write_record for the failures).
void write_sequential_record(Unit& unit, const unsigned char* payload, std::size_t n);

}  // namespace linex
