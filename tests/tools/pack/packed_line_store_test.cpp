// The store of packed lines: sorted by IWL, stably, across its blocks.
#include "linex-util/pack/packed_line_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace linex::util {
namespace {

// The lines after the sort; each must still carry the origin it was added with, its number in
// the order of adding (ixen and ixgf).
std::vector<PackedLine> sorted_contents(PackedLineStore& store) {
  store.sort();
  std::vector<PackedLine> out;
  store.visit_blocks([&](const PackedLine* lines, const std::uint32_t* origins, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(origins[i], (std::uint32_t{lines[i].ixgf} << 16 | lines[i].ixen) + 1) << out.size() + i;
    }
    out.insert(out.end(), lines, lines + n);
  });
  return out;
}

// Lines in random order over several blocks, many of equal IWL, come out as a stable sort
// would put them; ixen numbers the lines in the order they were added.
TEST(PackedLineStoreTest, SortsStablyAcrossBlocks) {
  struct Case {
    const char* name;
    std::int32_t low, high;  // IWL range
  };
  const Case cases[] = {
      {"few distinct values", 12000000, 12000050},
      {"a list over 300..3000 nm", 11407770, 16012900},
      {"the whole int32 range", INT32_MIN, INT32_MAX},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uniform_int_distribution<std::int32_t> iwl(c.low, c.high);
    PackedLineStore store;
    std::vector<PackedLine> lines(3 * PackedLineStore::kBlockLines + 123);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i].iwl = i % 1000 == 0 ? (i % 2000 == 0 ? c.low : c.high) : iwl(random);
      lines[i].ixen = static_cast<std::uint16_t>(i);
      lines[i].ixgf = static_cast<std::uint16_t>(i >> 16);
      store.add(lines[i], static_cast<std::uint32_t>(i + 1));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const PackedLine& a, const PackedLine& b) { return a.iwl < b.iwl; });
    const std::vector<PackedLine> got = sorted_contents(store);
    ASSERT_EQ(got.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(got[i].iwl, lines[i].iwl) << i;
      ASSERT_EQ(got[i].ixen, lines[i].ixen) << i;
      ASSERT_EQ(got[i].ixgf, lines[i].ixgf) << i;
    }
  }
}

TEST(PackedLineStoreTest, SortedInputAndEmptyStore) {
  PackedLineStore store;
  EXPECT_TRUE(sorted_contents(store).empty());
  for (std::int32_t i = 0; i < 5; ++i) {
    PackedLine l;
    l.iwl = i / 2;
    l.ixen = static_cast<std::uint16_t>(i);
    store.add(l, static_cast<std::uint32_t>(i + 1));
  }
  const std::vector<PackedLine> got = sorted_contents(store);
  ASSERT_EQ(got.size(), 5u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].ixen, i);
}

}  // namespace
}  // namespace linex::util
