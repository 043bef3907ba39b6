#include "files/sequential_record.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "files/error_numbers.h"
#include "format/record_frame.h"
#include "system/posix_io.h"

namespace linex {

namespace {

// Reads exactly n bytes or ends the run: 39 on a failed read, 24 when the file ends first.
void read_exactly(Unit& unit, unsigned char* buf, std::size_t n) {
  const posix::Result t = posix::read_full(unit.fd(), buf, n);
  if (!t.ok()) unit.fail(kErrRead, t.error);
  if (t.bytes() < n) unit.fail(kErrEndOfFile);
}

// Moves past n bytes that must be in the file. A seekable file is positioned, after checking
// its size, so a length word that claims a huge payload costs nothing; anything else is read
// through a small scratch buffer.
void skip_exactly(Unit& unit, std::uint64_t n) {
  if (unit.seekable()) {
    const posix::Result here = posix::seek(unit.fd(), 0, SEEK_CUR);
    if (!here.ok()) unit.fail(kErrRead, here.error);
    const std::int64_t at = here.value;
    struct stat st {};
    if (const posix::Result r = posix::status_of(unit.fd(), &st); !r.ok()) unit.fail(kErrRead, r.error);
    if (static_cast<std::uint64_t>(std::max<std::int64_t>(st.st_size - at, 0)) < n) unit.fail(kErrEndOfFile);
    const posix::Result past = posix::seek(unit.fd(), at + static_cast<std::int64_t>(n), SEEK_SET);
    if (!past.ok()) unit.fail(kErrRead, past.error);
    return;
  }
  std::array<unsigned char, 4096> scratch;
  while (n > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, scratch.size()));
    read_exactly(unit, scratch.data(), chunk);
    n -= chunk;
  }
}

}  // namespace

void read_sequential_record(Unit& unit, unsigned char* items, std::size_t items_size) {
  std::size_t filled = 0;
  bool more = true;
  while (more) {
    unsigned char word[4];
    read_exactly(unit, word, sizeof word);
    const LengthWord leading = decode_length_word(word);
    more = leading.continued();
    const std::uint64_t length = leading.length();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, items_size - filled));
    read_exactly(unit, items + filled, take);
    filled += take;
    skip_exactly(unit, length - take + kLengthWordBytes);  // the rest of the payload and the trailing word
  }
  if (filled < items_size) unit.fail(kErrTooMuchData);
}

void write_sequential_record(Unit& unit, const unsigned char* payload, std::size_t n) {
  // Every record this program writes is far below 2^31 bytes: one plain record, no sub-records.
  const std::vector<unsigned char> record = framed_record(payload, n);
  unit.write_record(record.data(), record.size());
}

}  // namespace linex
