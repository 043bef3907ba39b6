// The tool's streaming reader of sequential record files: records that straddle its read
// blocks, and where the framing first goes wrong.
#include "linex-util/run_files/record_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "support/run_dir.h"

namespace linex::util {
namespace {

using linex::testing::Bytes;
using linex::testing::RunDir;

// `count` framed records of `payload` bytes; record k's payload starts with k.
Bytes records(std::size_t count, std::size_t payload) {
  Bytes file;
  for (std::size_t k = 1; k <= count; ++k) {
    // The fill keeps only the low byte of k (record 300 is filled with 44), so the full number is
    // stored over the first four bytes. The payload must therefore have at least 4 bytes.
    Bytes p(payload, static_cast<unsigned char>(k));
    store_i32(p.data(), static_cast<std::int32_t>(k));
    const Bytes r = linex::testing::framed(p);
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

struct Read {
  std::uint64_t records = 0;
  bool payloads_in_order = true;
  std::optional<FramingFault> fault;
};

// Writes `content` to a file and reads it until next() returns false, which happens at a clean end
// as well as at a fault; only fault() tells the two apart. An empty `sizes` accepts records of any
// size.
Read read_all(const RunDir& dir, const Bytes& content, std::vector<std::size_t> sizes) {
  dir.write("f", content);
  const InputFile file(dir.file("f"));
  SequentialRecordStream stream(file, std::move(sizes));
  Read out;
  SequentialRecordStream::Record r;
  while (stream.next(r)) {
    ++out.records;
    // A record may come without a payload pointer; it is still counted, but its number goes
    // unchecked.
    if (r.payload != nullptr && load_i32(r.payload) != static_cast<std::int32_t>(out.records)) {
      out.payloads_in_order = false;
    }
  }
  EXPECT_EQ(out.records, stream.records());
  out.fault = stream.fault();
  return out;
}

TEST(RecordStreamTest, ReadsAcrossBlocksAndStopsAtTheFirstFault) {
  using Kind = FramingFault::Kind;
  struct Case {
    const char* name;
    std::function<Bytes()> content;
    std::vector<std::size_t> sizes;
    std::uint64_t records;
    std::optional<Kind> fault;
    // Where the faulty record starts, not where the bad word lies: a wrong trailer at 280036 is
    // reported at 280000.
    std::uint64_t fault_offset = 0;
    // True when the file ends inside a length word or inside a record of an expected size.
    bool torn = false;
  };
  // 40-byte records: 20,000 of them span several blocks, and some straddle block ends.
  const Case cases[] = {
      {"whole file", [] { return records(20000, 32); }, {32}, 20000, std::nullopt},
      {"torn last record",
       [] {
         Bytes b = records(20001, 32);
         // 20001 * 40 - 20 = 800020 bytes, so the last record starts at 800000 and has only its
         // length word and 16 payload bytes.
         b.resize(b.size() - 20);
         return b;
       },
       {32}, 20000, Kind::kBeyondEnd, 800000, true},
      {"part of a length word", [] { Bytes b = records(9000, 32); b.resize(b.size() + 3, 0); return b; }, {32},
       9000, Kind::kShortLengthWord, 360000, true},
      {"trailer differs after a block end",
       [] {
         Bytes b = records(9000, 32);
         store_i32(b.data() + 7000 * 40 + 36, 33);  // trailer of record 7001
         return b;
       },
       {32}, 7000, Kind::kTrailerMismatch, 280000},
      {"record of another kind", [] { Bytes b = records(10, 32); const Bytes f = records(1, 224); b.insert(b.end(), f.begin(), f.end()); return b; },
       {32}, 10, Kind::kUnexpectedSize, 400},
      {"another kind's record cut short: not torn", [] { Bytes b = records(10, 32); const Bytes f = records(1, 224); b.insert(b.end(), f.begin(), f.begin() + 100); return b; },
       {32}, 10, Kind::kBeyondEnd, 400, false},
      {"split record", [] { Bytes b = records(3, 32); store_i32(b.data() + 80, -32); return b; }, {32}, 2,
       Kind::kNegativeLength, 80},
      {"any size: a record larger than a block, then a small one",
       [] {
         Bytes b = records(1, 600000);
         const Bytes small = records(2, 8);
         // Each small record takes 16 bytes with its framing. Skipping the first leaves the one
         // numbered 2, which matches its place after the large record.
         b.insert(b.end(), small.begin() + 16, small.end());  // its record 2
         return b;
       },
       {}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    const Read r = read_all(dir, c.content(), c.sizes);
    EXPECT_EQ(r.records, c.records);
    EXPECT_TRUE(r.payloads_in_order);
    // Stops the whole test on a mismatch, since the checks below dereference both faults.
    ASSERT_EQ(r.fault.has_value(), c.fault.has_value());
    if (!c.fault) continue;
    EXPECT_EQ(r.fault->kind, *c.fault);
    // Records are numbered from 1, so the faulty one follows those read whole.
    EXPECT_EQ(r.fault->record, c.records + 1);
    EXPECT_EQ(r.fault->offset, c.fault_offset);
    EXPECT_EQ(r.fault->torn, c.torn);
  }
}

}  // namespace
}  // namespace linex::util
