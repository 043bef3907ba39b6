// Merging the inputs' lines: wavelength order, the inputs' priority for equal IWL, and the
// duplicates of an earlier input's lines left out.
#include "linex-util/pack/input_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace linex::util {
namespace {

// A line of species row `row` (Fe I is 351) at `iwl` with lower-energy entry `ixen` (19384 is
// 1000 cm^-1; 7, as nearly 0 as 0); `tag` in its gf entry tells the lines apart.
PackedLine line(std::int32_t iwl, std::int32_t row, std::uint16_t ixen, std::uint16_t tag) {
  return {iwl, ispc_of(row, true), ixen, tag, 0, 0, 0};
}

struct Merged {
  std::vector<std::uint16_t> tags;  // in the order written
  std::vector<std::size_t> duplicates;
};

Merged merge(const std::vector<std::vector<PackedLine>>& inputs, bool keep_duplicates = false) {
  std::vector<PackedLineStore> stores(inputs.size());
  std::vector<const PackedLineStore*> pointers;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const PackedLine& l : inputs[i]) stores[i].add(l, l.ixgf);
    stores[i].sort();
    pointers.push_back(&stores[i]);
  }
  Merged m;
  m.duplicates = merge_inputs(pointers, keep_duplicates, [&](const PackedLine* lines, const LineOrigin* origins, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      m.tags.push_back(lines[i].ixgf);
      // Each line written brings its own origin: its input and the origin it was added with.
      EXPECT_EQ(origins[i].line, lines[i].ixgf);
      const std::vector<PackedLine>& from = inputs.at(origins[i].input);
      EXPECT_TRUE(std::any_of(from.begin(), from.end(), [&](const PackedLine& l) { return l.ixgf == lines[i].ixgf; }))
          << "line " << lines[i].ixgf << " is not of input " << origins[i].input;
    }
  });
  return m;
}

TEST(InputMergeTest, DuplicatesOfEarlierInputsAreLeftOut) {
  struct Case {
    const char* name;
    std::vector<std::vector<PackedLine>> inputs;
    std::vector<std::uint16_t> tags;
    std::vector<std::size_t> duplicates;
  };
  const Case cases[] = {
      {"the same line, IWL one step away either side",
       {{line(100, 351, 7, 1), line(200, 351, 7, 2)}, {line(101, 351, 7, 11), line(199, 351, 7, 12)}},
       {1, 2},
       {0, 2}},
      {"two steps away, another species or another lower energy: other lines",
       {{line(100, 351, 19384, 1)},
        {line(102, 351, 19384, 11), line(100, 352, 19384, 12), line(100, 351, 19386, 13), line(101, 351, 19382, 14)}},
       {1, 12, 13, 14, 11},
       {0, 0}},
      {"a lower energy one entry away, either side, is the same energy",
       {{line(100, 351, 19384, 1), line(200, 351, 19384, 2)}, {line(101, 351, 19385, 11), line(200, 351, 19383, 12)}},
       {1, 2},
       {0, 2}},
      {"energies near 0: within 1 cm^-1 the same, whatever the entries",
       // 0, 0.5 cm^-1 (16083), 16.40 (17599) and 16.13 cm^-1 (17592); 2 cm^-1 (16685) is another.
       {{line(100, 351, 0, 1), line(200, 351, 17599, 2)}, {line(100, 351, 16083, 11), line(200, 351, 17592, 12), line(100, 351, 16685, 13)}},
       {1, 13, 2},
       {0, 2}},
      {"within one input nothing is merged",
       {{line(100, 351, 7, 1), line(100, 351, 7, 2), line(101, 351, 7, 3)}},
       {1, 2, 3},
       {0}},
      {"a later input's lines that match one line all go",
       {{line(100, 351, 7, 1)}, {line(100, 351, 7, 11), line(101, 351, 7, 12)}, {line(99, 351, 7, 21)}},
       {1},
       {0, 2, 1}},
      {"a duplicate a step away from a duplicate, but two from the kept line, is a duplicate of its input",
       {{line(100, 351, 7, 1)}, {line(101, 351, 7, 11)}, {line(102, 351, 7, 21)}},
       {1},
       {0, 1, 1}},
      {"the earlier input keeps its line even when the later one is bluer",
       {{line(101, 351, 7, 1)}, {line(100, 351, 7, 11)}},
       {1},
       {0, 1}},
      {"equal IWL: input order, then line order",
       {{line(300, 1, 1, 1), line(300, 2, 1, 2)}, {line(299, 5, 1, 11), line(300, 3, 1, 12)}, {line(300, 4, 1, 21)}},
       {11, 1, 2, 12, 21},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged m = merge(c.inputs);
    EXPECT_EQ(m.tags, c.tags);
    EXPECT_EQ(m.duplicates, c.duplicates);
  }
}

TEST(InputMergeTest, KeepDuplicatesKeepsEveryLineInOrder) {
  const Merged m = merge({{line(101, 351, 7, 1), line(100, 351, 7, 2)}, {line(100, 351, 7, 11), line(101, 351, 7, 12)}}, true);
  EXPECT_EQ(m.tags, (std::vector<std::uint16_t>{2, 11, 1, 12}));
  EXPECT_EQ(m.duplicates, (std::vector<std::size_t>{0, 0}));
}

// The ends of the IWL range take no wrap-around, and many lines of one IWL stay one group.
TEST(InputMergeTest, ExtremesOfTheScale) {
  const Merged ends = merge({{line(INT32_MIN, 351, 7, 1), line(INT32_MAX, 351, 7, 2)},
                             {line(INT32_MAX, 351, 7, 11), line(INT32_MIN, 351, 7, 12)}});
  EXPECT_EQ(ends.tags, (std::vector<std::uint16_t>{1, 2}));
  std::vector<PackedLine> many(200000, line(500, 351, 7, 1));
  const Merged crowd = merge({many, many});
  EXPECT_EQ(crowd.tags.size(), many.size());
  EXPECT_EQ(crowd.duplicates, (std::vector<std::size_t>{0, many.size()}));
}

}  // namespace
}  // namespace linex::util
