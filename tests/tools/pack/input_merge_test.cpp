// Merging the inputs' lines: wavelength order, the inputs' priority for equal IWL, the
// duplicates of an earlier input's lines and the repeats within one input left out, the close
// pairs within one input counted, and the totals of another input's lines left out.
#include "linex-util/pack/input_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "format/species.h"
#include "format/tablog_index.h"

namespace linex::util {
namespace {

// A line of species row `row` (Fe I is 351) at `iwl` with lower-energy entry `ixen` (19384 is
// 1000 cm^-1; 7, as nearly 0 as 0); `tag` in its gf entry tells the lines apart.
PackedLine line(std::int32_t iwl, std::int32_t row, std::uint16_t ixen, std::uint16_t tag) {
  // The last three fields stay zero, so the tests' lines differ only in wavelength, species, lower
  // energy and tag.
  return {iwl, ispc_of(row, true), ixen, tag, 0, 0, 0};
}

struct Merged {
  std::vector<std::uint16_t> tags;  // in the order written
  std::vector<PackedLine> lines;
  std::vector<LineOrigin> origins;  // of each line written
  std::vector<std::size_t> duplicates;
  std::vector<std::size_t> repeats;
  std::vector<std::size_t> close_pairs;
  std::vector<InputMergeCounts> counts;
  std::vector<CrossTotals> totals;
};

Merged merge(const std::vector<std::vector<PackedLine>>& inputs, MergeOptions options = {}) {
  std::vector<PackedLineStore> stores(inputs.size());
  std::vector<PackedLineStore*> pointers;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const PackedLine& l : inputs[i]) stores[i].add(l, l.ixgf);
    stores[i].sort();
    pointers.push_back(&stores[i]);
  }
  // Each input's tags, sorted: what a line's origin must name.
  std::vector<std::vector<std::uint16_t>> tags_of(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const PackedLine& l : inputs[i]) tags_of[i].push_back(l.ixgf);
    std::sort(tags_of[i].begin(), tags_of[i].end());
  }
  Merged m;
  const MergeResult r = merge_inputs(pointers, options, [&](const PackedLine* lines, const LineOrigin* origins, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      m.tags.push_back(lines[i].ixgf);
      m.lines.push_back(lines[i]);
      m.origins.push_back(origins[i]);
      // Each line written brings its own origin: its input and the origin it was added with.
      EXPECT_EQ(origins[i].line, lines[i].ixgf);
      const std::vector<std::uint16_t>& from = tags_of.at(origins[i].input);
      EXPECT_TRUE(std::binary_search(from.begin(), from.end(), lines[i].ixgf))
          << "line " << lines[i].ixgf << " is not of input " << origins[i].input;
    }
  });
  for (const InputMergeCounts& c : r.inputs) {
    m.duplicates.push_back(c.duplicates);
    m.repeats.push_back(c.repeats);
    m.close_pairs.push_back(c.close_pairs);
  }
  m.counts = r.inputs;
  m.totals = r.totals;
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
      {"within one input lines that differ are not merged",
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
  const MergeOptions keep{true, false};
  const Merged m = merge({{line(101, 351, 7, 1), line(100, 351, 7, 2)}, {line(100, 351, 7, 11), line(101, 351, 7, 12)}}, keep);
  EXPECT_EQ(m.tags, (std::vector<std::uint16_t>{2, 11, 1, 12}));
  EXPECT_EQ(m.duplicates, (std::vector<std::size_t>{0, 0}));
  // A line given twice in one input, too, alone or beside another input.
  for (const std::size_t inputs : {std::size_t{1}, std::size_t{2}}) {
    std::vector<std::vector<PackedLine>> twice(inputs, {line(7, 351, 7, 3)});
    twice[0].push_back(line(7, 351, 7, 3));
    EXPECT_EQ(merge(twice, keep).tags.size(), inputs + 1);
  }
}

// The ends of the IWL range take no wrap-around, and many lines of one IWL stay one group.
TEST(InputMergeTest, ExtremesOfTheScale) {
  const Merged ends = merge({{line(INT32_MIN, 351, 7, 1), line(INT32_MAX, 351, 7, 2)},
                             {line(INT32_MAX, 351, 7, 11), line(INT32_MIN, 351, 7, 12)}});
  EXPECT_EQ(ends.tags, (std::vector<std::uint16_t>{1, 2}));
  // Lines of one input that differ (here in gf and radiative damping) all stay, and every two of
  // them are a close pair.
  std::vector<PackedLine> many;
  for (std::size_t i = 0; i < 200000; ++i) {
    PackedLine l = line(500, 351, 7, static_cast<std::uint16_t>(1 + i % 30000));
    l.ixd1 = static_cast<std::uint16_t>(i / 30000);
    many.push_back(l);
  }
  const Merged crowd = merge({many, many});
  EXPECT_EQ(crowd.tags.size(), many.size());
  EXPECT_EQ(crowd.duplicates, (std::vector<std::size_t>{0, many.size()}));
  EXPECT_EQ(crowd.close_pairs[0], many.size() * (many.size() - 1) / 2);
}

TEST(InputMergeTest, RepeatsWithinOneInputGoAndClosePairsAreCounted) {
  PackedLine unselected = line(100, 351, 7, 1);
  unselected.ispc = ispc_of(351, false);
  PackedLine other_damping = line(100, 351, 7, 1);
  other_damping.ixd3 = 5;
  struct Case {
    const char* name;
    std::vector<std::vector<PackedLine>> inputs;
    std::vector<std::uint16_t> tags;
    std::vector<std::size_t> duplicates, repeats, close_pairs;
  };
  const Case cases[] = {
      {"a line given twice, and a third time after another line of the same IWL",
       {{line(100, 351, 7, 1), line(100, 352, 7, 2), line(100, 351, 7, 1), line(100, 351, 7, 1)}},
       {1, 2}, {0}, {2}, {0}},
      {"out of order in the input, then sorted: still the same line",
       {{line(200, 351, 7, 1), line(100, 351, 7, 2), line(200, 351, 7, 1)}},
       {2, 1}, {0}, {1}, {0}},
      {"the same record but for the selection mark or one damping value: two lines, a close pair",
       {{line(100, 351, 7, 1), unselected, other_damping}},
       {1, 1, 1}, {0}, {0}, {3}},
      {"close pairs: gf apart at one IWL, one step apart; two steps apart or an entry beyond is none",
       {{line(100, 351, 19384, 1), line(100, 351, 19385, 2), line(300, 351, 19384, 3), line(301, 351, 19384, 4),
         line(500, 351, 19384, 5), line(502, 351, 19384, 6), line(700, 351, 19384, 7), line(700, 351, 19386, 8)}},
       {1, 2, 3, 4, 5, 6, 7, 8}, {0}, {0}, {2}},
      {"three lines within one step of one another: three pairs",
       {{line(100, 351, 7, 1), line(101, 351, 7, 2), line(101, 351, 7, 3)}},
       {1, 2, 3}, {0}, {0}, {3}},
      {"a repeat of a line an earlier input holds is its duplicate, not a repeat; no pair of one input",
       {{line(100, 351, 7, 1)}, {line(100, 351, 7, 11), line(100, 351, 7, 11), line(100, 351, 7, 12)}},
       {1}, {0, 3}, {0, 0}, {0, 0}},
      {"repeats of a later input's own line beside other inputs' lines",
       {{line(100, 352, 7, 1)}, {line(100, 351, 7, 11), line(100, 351, 7, 11)}},
       {1, 11}, {0, 0}, {0, 1}, {0, 0}},
      {"lines of two inputs are never a close pair",
       {{line(100, 352, 7, 1), line(300, 351, 7, 2)}, {line(100, 351, 7, 11), line(301, 352, 7, 12)}},
       {1, 11, 2, 12}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged m = merge(c.inputs);
    EXPECT_EQ(m.tags, c.tags);
    EXPECT_EQ(m.duplicates, c.duplicates);
    EXPECT_EQ(m.repeats, c.repeats);
    EXPECT_EQ(m.close_pairs, c.close_pairs);
  }
}

TEST(InputMergeTest, TheFirstClosePairsAreNamedInWavelengthOrder) {
  std::vector<PackedLine> lines;
  for (std::int32_t k = 4; k >= 0; --k) {
    lines.push_back(line(1000 * k + 1, 352, 7, 1));
    lines.push_back(line(1000 * k, 352 + k, 7, 2));
    lines.push_back(line(1000 * k, 352 + k, 7, 3));
  }
  const Merged m = merge({lines});
  ASSERT_EQ(m.counts[0].first_close_pairs.size(), InputMergeCounts::kNamedPairs);
  // At 0 and 1: the two of 352 at 0 and each with the one at 1; then one pair at each 1000 k.
  EXPECT_EQ(m.close_pairs[0], 7u);
  const std::vector<ClosePair>& named = m.counts[0].first_close_pairs;
  EXPECT_EQ(named[0].iwl, 0);
  EXPECT_EQ(named[0].row, 352);
  // The pairs at 1 are at the place named already.
  EXPECT_EQ(named[1].iwl, 1000);
  EXPECT_EQ(named[1].row, 353);
  EXPECT_EQ(named[2].iwl, 2000);
}

// A multiplet given whole in one input and as its components in another (H alpha: one line of
// log gf 0.710, and components whose gf add up to 10^0.710).
class CrossInputTotalsTest : public ::testing::Test {
 protected:
  static std::uint16_t gf(double g) { return *nearest_tablog_index_for_log10(std::log10(g)); }
  static PackedLine h1(std::int32_t iwl, double g, std::uint16_t ixen = 28000) {
    return {iwl, ispc_of(*species_row({1, 0}), true), ixen, gf(g), 0, 0, 0};
  }
  static constexpr double kTotal = 5.128613839913648;  // 10^0.710
  // Three components 40 steps apart; the total among them.
  static std::vector<PackedLine> components(double scale = 1.0, std::uint16_t ixen = 28000) {
    return {h1(1000, 0.5 * kTotal * scale, ixen), h1(1040, 0.3 * kTotal * scale, ixen), h1(1080, 0.2 * kTotal * scale, ixen)};
  }
};

TEST_F(CrossInputTotalsTest, ATotalBesideItsComponentsIsLeftOut) {
  struct Case {
    const char* name;
    std::vector<PackedLine> total_input;
    std::vector<PackedLine> component_input;
    bool total_first;
    MergeOptions options;
    bool left_out;
  };
  const std::int32_t mid = 1030;
  const Case cases[] = {
      {"the total first", {h1(mid, kTotal)}, components(), true, {}, true},
      {"the total later", {h1(mid, kTotal)}, components(), false, {}, true},
      {"the gf 1.9 % more", {h1(mid, kTotal)}, components(1.019), true, {}, true},
      {"the gf 3 % less", {h1(mid, kTotal)}, components(0.97), true, {}, false},
      {"at the edge of the span, widened by 20 steps", {h1(1100, kTotal)}, components(), true, {}, true},
      {"beyond it", {h1(1101, kTotal)}, components(), true, {}, false},
      {"a neighbouring energy entry", {h1(mid, kTotal, 28001)}, components(), true, {}, true},
      {"another lower level", {h1(mid, kTotal, 28002)}, components(), true, {}, false},
      {"one component", {h1(mid, kTotal)}, {h1(1000, kTotal * 0.5)}, true, {}, false},
      {"one component all but the total (99 %), beside a weak one",
       {h1(mid, kTotal)}, {h1(1000, 0.99 * kTotal), h1(1040, 0.01 * kTotal)}, true, {}, false},
      {"--keep-multiplet-totals", {h1(mid, kTotal)}, components(), true, {false, true}, false},
      {"--keep-duplicates leaves it out all the same", {h1(mid, kTotal)}, components(), true, {true, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged m = c.total_first ? merge({c.total_input, c.component_input}, c.options)
                                   : merge({c.component_input, c.total_input}, c.options);
    const std::size_t all = c.total_input.size() + c.component_input.size();
    EXPECT_EQ(m.lines.size(), c.left_out ? all - 1 : all);
    ASSERT_EQ(m.totals.size(), c.left_out ? 1u : 0u);
    if (!c.left_out) continue;
    EXPECT_EQ(m.totals[0].row, *species_row({1, 0}));
    EXPECT_EQ(m.totals[0].total_input, c.total_first ? 0u : 1u);
    EXPECT_EQ(m.totals[0].component_input, c.total_first ? 1u : 0u);
    EXPECT_EQ(m.totals[0].totals, 1u);
    EXPECT_EQ(m.totals[0].components, c.component_input.size());
  }
}

TEST_F(CrossInputTotalsTest, ComponentsTakeTheTotalsDampingWhereTheyHaveNone) {
  PackedLine total = h1(1030, kTotal);
  total.ixd1 = 21000;  // radiative
  total.ixd3 = 9000;   // van der Waals
  std::vector<PackedLine> parts = components();
  parts[1].ixd1 = 20000;
  const Merged m = merge({{total}, parts});
  ASSERT_EQ(m.lines.size(), 3u);
  EXPECT_EQ(m.lines[0].ixd1, 21000);
  EXPECT_EQ(m.lines[1].ixd1, 20000);  // its own
  EXPECT_EQ(m.lines[2].ixd1, 21000);
  for (const PackedLine& l : m.lines) {
    EXPECT_EQ(l.ixd2, 0);
    EXPECT_EQ(l.ixd3, 9000);
  }
  ASSERT_EQ(m.totals.size(), 1u);
  EXPECT_EQ(m.totals[0].damping_taken, (std::array<bool, 3>{true, false, true}));
  // Without the total nothing is taken.
  EXPECT_EQ(merge({{h1(5000, 1.0)}, parts}).lines[0].ixd1, 0);
}

// A total is no duplicate: its components, one of them at its own IWL, all stay; a crowd of more
// lines of its species within reach than any multiplet has is not searched.
TEST_F(CrossInputTotalsTest, TotalsComeBeforeDuplicatesAndCrowdsAreNotSearched) {
  const Merged beside = merge({{h1(1040, kTotal)}, components()});
  EXPECT_EQ(beside.lines.size(), 3u);
  EXPECT_EQ(beside.duplicates, (std::vector<std::size_t>{0, 0}));
  std::vector<PackedLine> crowd = components();
  for (std::int32_t k = 0; k < 300; ++k) crowd.push_back(h1(1101 + k % 30, 1.0, 20000));
  EXPECT_TRUE(merge({{h1(1030, kTotal)}, crowd}).totals.empty());
}

}  // namespace
}  // namespace linex::util
