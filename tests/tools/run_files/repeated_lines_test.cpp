// Lines of a full line file that repeat a line of an earlier run's stretch: pack's duplicate
// rule across the stretches, never within one, and the repeats named as one block when a list
// was run again.
#include "linex-util/run_files/repeated_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/value_tables.h"
#include "support/run_dir.h"

namespace linex::util {
namespace {

// A line of species index `ispx` at `iwl` with lower-energy entry `ixen` (19384 is 1000 cm^-1; 0
// the energy 0).
LineKey key(std::int32_t iwl, std::int32_t ispx = 26, std::uint16_t ixen = 19384) { return {iwl, ispx, ixen, true}; }

std::vector<LineKey> operator+(std::vector<LineKey> a, const std::vector<LineKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A list's lines in a window, of one species and energy; the first two one IWL apart, as two lines
// pack keeps from one input may be (lines within one run are never one).
const std::vector<LineKey> kList = {key(100), key(101), key(104), key(106), key(110)};

TEST(RepeatedLinesTest, RepeatsOfAnEarlierRunsLines) {
  struct Case {
    const char* name;
    std::vector<LineKey> keys;
    std::uint64_t stretches, repeats;
    std::vector<RepeatedLine> first;
  };
  const Case cases[] = {
      {"one run", kList, 1, 0, {}},
      {"two lists of other lines: other species, energies, IWLs two away",
       kList + std::vector<LineKey>{key(99, 27), key(101, 26, 19386), key(108)}, 2, 0, {}},
      {"a later list holds two lines of the earlier one, IWL one away, energy one entry away",
       kList + std::vector<LineKey>{key(50, 8), key(102, 26, 19385), key(105), key(300)}, 2, 2, {{7, 2}, {8, 3}}},
      {"energies near 0 within 1 cm^-1 are one, whatever their entries (0, 0.5 cm^-1)",
       std::vector<LineKey>{key(10, 26, 0), key(20)} + std::vector<LineKey>{key(10, 26, 16083)}, 2, 1, {{3, 1}}},
      {"a line of a third run repeats the earliest of its line",
       kList + kList + std::vector<LineKey>{key(104)}, 3, 6, {{6, 1}, {7, 1}, {8, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RepeatFacts r = find_repeats(c.keys);
    EXPECT_EQ(r.stretches, c.stretches);
    EXPECT_EQ(r.repeats, c.repeats);
    ASSERT_EQ(r.first.size(), c.first.size());
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(r.first[i].record, c.first[i].record);
      EXPECT_EQ(r.first[i].earlier, c.first[i].earlier);
    }
  }
}

TEST(RepeatedLinesTest, AListRunAgainIsOneBlock) {
  struct Case {
    const char* name;
    std::vector<LineKey> keys;
    std::optional<RepeatedBlock> block;
  };
  const std::vector<LineKey> other = {key(100, 27), key(104, 27)};  // another list's lines
  const Case cases[] = {
      {"twice", kList + kList, RepeatedBlock{6, 10, 1, 5, 2}},
      {"three times", kList + kList + kList, RepeatedBlock{6, 15, 1, 5, 3}},
      {"after another list", kList + other + kList, RepeatedBlock{8, 12, 1, 5, 2}},
      {"run again only in part: no block", kList + std::vector<LineKey>{key(101), key(104)}, std::nullopt},
      {"twice, then another list", kList + kList + other, RepeatedBlock{6, 10, 1, 5, 2}},
      {"twice with a line of its own between: no block",
       kList + std::vector<LineKey>{key(100), key(101), key(104, 27), key(106), key(110)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RepeatFacts r = find_repeats(c.keys);
    ASSERT_EQ(r.block.has_value(), c.block.has_value());
    if (!c.block) continue;
    EXPECT_EQ(r.block->first, c.block->first);
    EXPECT_EQ(r.block->last, c.block->last);
    EXPECT_EQ(r.block->earlier_first, c.block->earlier_first);
    EXPECT_EQ(r.block->earlier_last, c.block->earlier_last);
    EXPECT_EQ(r.block->times, c.block->times);
  }
}

// Records whose wavelength or energy no packed line gives are compared with nothing, and start
// no stretch.
TEST(RepeatedLinesTest, RecordsNoPackedLineGivesAreComparedWithNothing) {
  unsigned char payload[FullLineArea::kSize] = {};
  FullLineArea area;
  area.prepare();
  FullLineArea::Line l;
  l.ispx = 26;
  l.wlvacd = vacuum_nm_of_iwl(12'000'000);
  l.enlo = Tablog()[19384];
  area.encode(l, payload);
  const LineKey good = full_line_key(payload);
  EXPECT_TRUE(good.comparable);
  EXPECT_EQ(good.iwl, 12'000'000);
  EXPECT_EQ(good.ixen, 19384);
  for (const double wl : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    l.wlvacd = wl;
    area.encode(l, payload);
    EXPECT_FALSE(full_line_key(payload).comparable) << wl;
  }
  const LineKey odd{0, 26, 0, false};
  const RepeatFacts r = find_repeats({key(100), key(101), odd, key(100), odd});
  EXPECT_EQ(r.stretches, 2u);
  EXPECT_EQ(r.repeats, 1u);
  EXPECT_EQ(find_repeats({key(100), odd, key(101)}).stretches, 1u);
}

// A full line file of lines at `iwls` (species 26, lower energy entry 19384), with the record of
// `odd` (from 0) given the wavelength `odd_nm`.
linex::testing::Bytes full_file(const std::vector<std::int32_t>& iwls, std::size_t odd = SIZE_MAX,
                                double odd_nm = 0.0) {
  FullLineArea area;
  area.prepare();
  linex::testing::Bytes file;
  for (std::size_t k = 0; k < iwls.size(); ++k) {
    FullLineArea::Line l;
    l.ispx = 26;
    l.wlvacd = k == odd ? odd_nm : vacuum_nm_of_iwl(iwls[k]);
    l.enlo = Tablog()[19384];
    linex::testing::Bytes payload(FullLineArea::kSize);
    area.encode(l, payload.data());
    const linex::testing::Bytes r = linex::testing::framed(payload);
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

// The file's repeats come out as find_repeats() gives them from its keys, also where a list run
// again is told by comparing the records themselves.
TEST(RepeatedLinesTest, TheFileGivesWhatItsKeysGive) {
  using Iwls = std::vector<std::int32_t>;
  const Iwls list = {100, 101, 104, 106, 110};  // 100 and 101 one line: a repeat of 101 is of 100
  const auto times = [&](int n, Iwls tail = {}) {
    Iwls all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), list.begin(), list.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    const char* name;
    linex::testing::Bytes file;
    std::uint64_t records;
    std::uint64_t repeats;
  };
  const Case cases[] = {
      {"twice", full_file(times(2)), 10, 5},
      {"three times", full_file(times(3)), 15, 10},
      {"twice, NLINES counting the first run only", full_file(times(2)), 5, 0},
      {"twice and a part", full_file(times(2, {100, 101})), 12, 7},
      {"twice, a line of the second run moved", full_file(times(2, {}), 8, vacuum_nm_of_iwl(105)), 10, 5},
      {"twice, a record no packed line gives", full_file(times(2), 2, -1.0), 10, 4},
  };
  linex::testing::RunDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("fort.14", c.file);
    const OpenedFile full = open_run_file(dir.file("fort.14"), InputFile::Access::kRead);
    const RepeatFacts got = inspect_repeats(full, c.records);
    std::vector<LineKey> keys;
    for (const linex::testing::Bytes& r : linex::testing::records_of(c.file)) {
      if (keys.size() < c.records) keys.push_back(full_line_key(r.data()));
    }
    const RepeatFacts want = find_repeats(keys);
    EXPECT_EQ(got.repeats, c.repeats);
    EXPECT_EQ(got.stretches, want.stretches);
    EXPECT_EQ(got.repeats, want.repeats);
    ASSERT_EQ(got.first.size(), want.first.size());
    for (std::size_t i = 0; i < got.first.size(); ++i) {
      EXPECT_EQ(got.first[i].record, want.first[i].record);
      EXPECT_EQ(got.first[i].earlier, want.first[i].earlier);
    }
    ASSERT_EQ(got.block.has_value(), want.block.has_value());
    if (got.block) {
      EXPECT_EQ(got.block->first, want.block->first);
      EXPECT_EQ(got.block->earlier_last, want.block->earlier_last);
      EXPECT_EQ(got.block->times, want.block->times);
    }
  }
}

}  // namespace
}  // namespace linex::util
