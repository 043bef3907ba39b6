// The sources file: what pack writes reads back record by record across its blocks, the same
// inputs give the same bytes, a list changed after packing is told apart in the blocks read, and a
// file that is not whole is refused.
#include "linex-util/run_files/sources_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/run_files/input_file.h"
#include "support/run_dir.h"

namespace linex::util {
namespace {

using testing::Bytes;
using testing::RunDir;

// Tables shared by the tests. The two inputs differ in nearly every field, the second having size
// 0 and an empty digest. There is a single citation set, so 0 is the only set index a record may
// name.
SourcesTables two_inputs() {
  SourcesTables t;
  t.quantities = {"wavelength", "log_gf"};
  t.inputs = {{"a.vald", 120, true, sha256_of("a"), "VALD extract", "air, A", IsotopicScaling::kScaled},
              {"-", 0, false, {}, "CSV", "vacuum, nm", IsotopicScaling::kNotSaid}};
  t.references = {{0, 4, "gf:MC", "Ce 2: DREAM data"}, {0, 0, "K07", ""}};
  t.sets = {{{0, 1}, {1, 0}}};
  return t;
}

// `n` records, the k-th of IWL k; its source alternates between the inputs, lines going back and
// forth so that the deltas take both signs.
struct Listed {
  Bytes list;
  std::vector<RecordSource> sources;
  std::string file;
};
// The list bytes and the sources file are made from the same encoded records, so the file's
// binding matches the list exactly until a test changes one of them.
Listed listed(std::uint64_t n) {
  Listed out;
  SourcesWriter writer(two_inputs());
  for (std::uint64_t k = 0; k < n; ++k) {
    PackedLine l = testing::line_at(static_cast<std::int32_t>(k));
    Bytes record(PackedLine::kSize);
    l.encode(record.data());
    out.list.insert(out.list.end(), record.begin(), record.end());
    // Lines for k = 0, 1, 2, 3 are 7, 999999, 999998, 10. Within input 0 alone they run 7, 999998,
    // 999996, 13, so they jump both up and down. Every fifth record cites set 0.
    const RecordSource s{static_cast<std::uint32_t>(k % 2), k % 3 == 0 ? 7 + k : 1000000 - k,
                         k % 5 == 0 ? 0 : kNoCitations};
    writer.add(record.data(), s);
    out.sources.push_back(s);
  }
  out.file = writer.finish();
  return out;
}

TEST(SourcesFileTest, RecordsReadBackAcrossBlocksAndTheBytesAreTheSameEachTime) {
  // Two full blocks and a short third one of 5 records.
  const std::uint64_t n = 2 * kSourcesBlockRecords + 5;
  const Listed l = listed(n);
  // A second writer starts from nothing here, so any state that varied between runs would show as
  // differing bytes.
  EXPECT_EQ(listed(n).file, l.file);
  RunDir dir;
  dir.write_text("list.sources", l.file);
  const SourcesFile file(dir.file("list.sources"));
  EXPECT_EQ(file.tables().inputs.size(), 2u);
  EXPECT_EQ(file.tables().references, two_inputs().references);
  EXPECT_EQ(file.tables().sets, two_inputs().sets);
  EXPECT_EQ(file.tables().inputs[0].scaling, IsotopicScaling::kScaled);
  EXPECT_EQ(file.binding().records, n);
  EXPECT_EQ(file.binding().blocks.size(), 3u);
  struct Range {
    std::uint64_t first, count;
  };
  // The whole file, two records on each side of the first block boundary, the last record alone,
  // and an empty range, which must give no records.
  for (const Range r : {Range{0, n}, Range{kSourcesBlockRecords - 2, 4}, Range{n - 1, 1}, Range{3, 0}}) {
    const std::vector<RecordSource> got = file.records(r.first, r.count);
    const std::vector<RecordSource> want(l.sources.begin() + static_cast<std::ptrdiff_t>(r.first),
                                         l.sources.begin() + static_cast<std::ptrdiff_t>(r.first + r.count));
    EXPECT_EQ(got, want) << r.first << " +" << r.count;
  }
  // A few bytes a record.
  EXPECT_LT(l.file.size(), 8 * n);
}

TEST(SourcesFileTest, AChangedListIsToldApartInTheBlocksRead) {
  const std::uint64_t n = kSourcesBlockRecords + 10;
  const Listed l = listed(n);
  RunDir dir;
  dir.write_text("list.sources", l.file);
  const SourcesFile file(dir.file("list.sources"));
  dir.write("list", l.list);
  // A count reaching past the end stands for the rest of the list.
  EXPECT_EQ(binding_problem(file.binding(), InputFile(dir.file("list")), 0, UINT64_MAX), std::nullopt);

  Bytes changed = l.list;
  // Flipping one bit leaves the size as it was, so only the content can give the change away.
  changed[PackedLine::kSize * (n - 3)] ^= 1;  // a record of the second block
  dir.write("list", changed);
  const InputFile list(dir.file("list"));
  // These 100 records lie in the untouched first block, so the change further on goes unreported.
  EXPECT_EQ(binding_problem(file.binding(), list, 0, 100), std::nullopt);
  const std::optional<std::string> whole = binding_problem(file.binding(), list, 0, UINT64_MAX);
  ASSERT_TRUE(whole);
  // The message counts records from 1 and names the whole block, not the single record changed.
  EXPECT_NE(whole->find("records " + std::to_string(kSourcesBlockRecords + 1) + " to " + std::to_string(n)),
            std::string::npos)
      << *whole;
  // Record n - 1 is itself unchanged, but it shares its block with the changed one.
  EXPECT_TRUE(binding_problem(file.binding(), list, n - 1, 1));

  // With the last record gone, even a look at record 0, whose block is intact, must report the
  // size.
  dir.write("list", Bytes(l.list.begin(), l.list.end() - PackedLine::kSize));
  const std::optional<std::string> shorter = binding_problem(file.binding(), InputFile(dir.file("list")), 0, 1);
  ASSERT_TRUE(shorter);
  EXPECT_NE(shorter->find("bytes"), std::string::npos) << *shorter;
}

TEST(SourcesFileTest, AFileNotWholeIsRefused) {
  const std::string whole = listed(100).file;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string other_magic = whole;
  other_magic[0] = 'X';
  std::string bad_tables = whole;
  // The offset holds only while the 100 records fit in one block; a second digest would move the
  // tables.
  bad_tables[72 + 32 + 3] = '\x7f';  // the count of quantities, after the header and one digest
  const Case cases[] = {
      {"empty", "", "not a sources file"},
      {"another file", other_magic, "not a sources file"},
      {"cut short", whole.substr(0, whole.size() - 1), "cut short"},
      {"grown", whole + "x", "cut short or grown"},
      {"tables", bad_tables, "damaged"},
  };
  RunDir dir;
  for (const Case& c : cases) {
    dir.write_text("s", c.bytes);
    try {
      SourcesFile file(dir.file("s"));
      // Reading is inside the try as well, so a refusal may come from opening or from the records.
      file.records(0, 100);
      ADD_FAILURE() << c.what << ": read";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace linex::util
