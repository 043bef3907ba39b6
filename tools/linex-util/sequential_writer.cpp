/*
 * Writes the payload between two copies of its length, each a 4-byte word, as three separate
 * writes in order.
 */
#include "linex-util/sequential_writer.h"

#include <cstdint>

#include "files/byte_order.h"

namespace linex::util {

void write_sequential_record(OutputFile& out, const unsigned char* payload, std::size_t size) {
  unsigned char word[4];
  store_i32(word, static_cast<std::int32_t>(size));
  out.write(word, sizeof word);
  out.write(payload, size);
  out.write(word, sizeof word);
}

}  // namespace linex::util
