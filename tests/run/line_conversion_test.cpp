#include "run/line_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "format/numeric.h"
#include "format/species.h"
#include "run/flush_to_zero.h"

namespace linex {
namespace {

// The worked Fe II line (ISPC -3521: k = 352, ISPX = 152) of a run with a grid starting at
// IGRID0 = 2995736.
constexpr ConversionConstants kAirRun{2995736, 0, 1.9999980000601777e-6};
constexpr ConversionConstants kVacuumRun{2995736, 1, 1.9999980000601777e-6};
constexpr std::int32_t kWorkedIspx = 152;

PackedLine worked_line() {
  PackedLine line;
  line.iwl = 12000000;
  line.ispc = -3521;
  line.ixen = 19384;
  line.ixgf = 15384;
  line.ixd1 = 24884;
  line.ixd2 = 10384;
  line.ixd3 = 9384;
  return line;
}

// Values quoted to 12 significant digits are checked to 1e-9 relative.
void expect_close(double actual, double expected) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-9);
}

class LineConversionTest : public ::testing::Test {
 protected:
  void convert(const PackedLine& line, const ConversionConstants& run,
               std::int32_t ispx = kWorkedIspx) {
    convert_line(line, ispx, run, Tablog{}, compact_, full_);
  }

  CompactLine compact_;
  FullLineArea::Line full_;
};

// Everything except WLOUT and KPOS is the same in air and in vacuum runs.
void expect_worked_line_common_values(const CompactLine& c, const FullLineArea::Line& f) {
  expect_close(f.wlvacd, 403.428188689);
  EXPECT_EQ(f.enlod, 1000.0005493164062);
  expect_close(f.enupd, 25787.5594765);
  EXPECT_EQ(f.ispx, 152);
  EXPECT_EQ(static_cast<double>(f.d1), 316227776.0);
  EXPECT_EQ(static_cast<double>(f.d2), 9.999988606068655e-7);
  EXPECT_EQ(static_cast<double>(f.d3), 9.999988748177202e-8);
  EXPECT_EQ(static_cast<double>(f.loggf), -1.0);
  EXPECT_EQ(static_cast<double>(f.spcode), 26.010000228881836);
  EXPECT_EQ(static_cast<double>(f.enlo), 1000.0005493164062);
  EXPECT_EQ(static_cast<double>(f.gf), 0.10000000149011612);

  EXPECT_EQ(static_cast<double>(c.gfnu), 2.0212286480728177e-18);
  EXPECT_EQ(c.ispx, 152);
  EXPECT_EQ(static_cast<double>(c.enlo), 1000.0005493164062);
  EXPECT_EQ(static_cast<double>(c.d1nu), 3.386372071645383e-8);
  EXPECT_EQ(static_cast<double>(c.d2nu), 1.0708636589258881e-22);
  EXPECT_EQ(static_cast<double>(c.d3nu), 1.0708636115942338e-23);
}

TEST_F(LineConversionTest, WorkedLineInAir) {
  convert(worked_line(), kAirRun);
  expect_worked_line_common_values(compact_, full_);
  expect_close(full_.wlout, 403.314225941);  // ln(WLOUT) / RATIOLG = 2999860.987...
  EXPECT_EQ(compact_.kpos, 4126);
}

TEST_F(LineConversionTest, WorkedLineInVacuum) {
  convert(worked_line(), kVacuumRun);
  expect_worked_line_common_values(compact_, full_);
  // Bit-identical: WLOUT is the vacuum wavelength itself, not a recomputation.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(full_.wlout), std::bit_cast<std::uint64_t>(full_.wlvacd));
  EXPECT_EQ(compact_.kpos, 4267);  // ln(WLOUT) / RATIOLG = 3000002.250...
}

// Further lines, with expected values from a separate model of the same arithmetic (each 32-bit
// step rounded through an IEEE single, everything else in double, the same C library exp and
// log). Unlike the worked line, these tell a 32-bit GFNU numerator or ν from 64-bit ones.
TEST_F(LineConversionTest, LinesAgreeWithSeparateModel) {
  struct Case {
    PackedLine line;
    std::int32_t ifvac;
    std::int32_t kpos;
    double gfnu, d1nu, d2nu, d3nu, wlout, enupd, wlvacd, loggf;
  };
  static const Case kCases[] = {
      {{13269008, -3521, 31219, 26027, 9871, 15200, 9937}, 0, 321382,
       1.67562774322505e-07, 6.198629179511524e-23, 1.3221969239680365e-17,
       7.215985854740336e-23, 760.6908884860181, 683913211032406.4, 760.9003036900364,
       9.643000602722168},
      {{11563564, -3521, 4136, 16717, 7728, 32469, 29458}, 1, -104842,
       3.4982000809182025e-17, 1.9009193559062366e-25, 1.047043800354004,
       0.0010208552703261375, 324.3361751042595, 30832.206727434736, 324.3361751042595,
       0.3330000042915344},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "IWL " << c.line.iwl);
    convert(c.line, ConversionConstants{kAirRun.igrid0, c.ifvac, kAirRun.ratiolg});
    EXPECT_EQ(compact_.kpos, c.kpos);
    EXPECT_EQ(static_cast<double>(compact_.gfnu), c.gfnu);
    EXPECT_EQ(static_cast<double>(compact_.d1nu), c.d1nu);
    EXPECT_EQ(static_cast<double>(compact_.d2nu), c.d2nu);
    EXPECT_EQ(static_cast<double>(compact_.d3nu), c.d3nu);
    EXPECT_EQ(full_.wlout, c.wlout);
    EXPECT_EQ(full_.enupd, c.enupd);
    EXPECT_EQ(full_.wlvacd, c.wlvacd);
    EXPECT_EQ(static_cast<double>(full_.loggf), c.loggf);
  }
}

// A batch converts every line to exactly the records the line gets converted alone, whatever the
// batch's size and the line's place in it (no value of one line reaches another): lines across the
// list's range, in air and in vacuum, with indexes at and beyond the table's ends.
TEST(LineConversionBatchTest, BatchesGiveTheLineByLineRecordsBitForBit) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (const ConversionConstants& run : {kAirRun, kVacuumRun}) {
    for (std::size_t n = 1; n <= kConversionBatch; ++n) {
      PackedLine lines[kConversionBatch];
      std::int32_t ispx[kConversionBatch];
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t r = next();
        lines[k].iwl = 8000000 + static_cast<std::int32_t>(r % 8000000);
        lines[k].ispc = -3521;
        lines[k].ixen = static_cast<std::uint16_t>(r >> 16);
        lines[k].ixgf = static_cast<std::uint16_t>(r >> 24);
        lines[k].ixd1 = static_cast<std::uint16_t>(r >> 32);
        lines[k].ixd2 = static_cast<std::uint16_t>(r >> 40);
        lines[k].ixd3 = static_cast<std::uint16_t>(r >> 48);
        ispx[k] = static_cast<std::int32_t>(1 + r % 594);
      }
      CompactLine compact[kConversionBatch];
      FullLineArea::Line full[kConversionBatch];
      convert_lines(lines, ispx, n, run, Tablog{}, compact, full);
      FullLineArea area;
      area.prepare();
      for (std::size_t k = 0; k < n; ++k) {
        CompactLine c;
        FullLineArea::Line f;
        convert_line(lines[k], ispx[k], run, Tablog{}, c, f);
        unsigned char expected[CompactLine::kSize + FullLineArea::kSize];
        unsigned char actual[CompactLine::kSize + FullLineArea::kSize];
        c.encode(expected);
        area.encode(f, expected + CompactLine::kSize);
        compact[k].encode(actual);
        area.encode(full[k], actual + CompactLine::kSize);
        EXPECT_EQ(std::memcmp(expected, actual, sizeof actual), 0) << "batch of " << n << ", line " << k;
      }
    }
  }
}

TEST_F(LineConversionTest, GfAndEnergyEdgeIndexes) {
  PackedLine line = worked_line();
  line.ixgf = 16384;
  convert(line, kAirRun);
  EXPECT_EQ(full_.gf, 1.0f);
  EXPECT_EQ(full_.loggf, 0.0f);

  line.ixgf = 0;
  convert(line, kAirRun);
  EXPECT_EQ(full_.gf, 0.0f);
  EXPECT_EQ(full_.loggf, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(compact_.gfnu, 0.0f);
  EXPECT_FALSE(std::signbit(compact_.gfnu));

  line = worked_line();
  line.ixen = 0;
  convert(line, kAirRun);
  EXPECT_EQ(compact_.enlo, 0.0f);
  EXPECT_EQ(full_.enlod, 0.0);
  EXPECT_EQ(full_.enupd, 1.0e7 / full_.wlvacd);  // the wavenumber σ alone
  expect_close(full_.enupd, 24787.5589272);
}

// KPOS = to_int32(ln(WLOUT) / RATIOLG + 0.5) - IGRID0 + 1 wraps in 32 bits and a non-finite
// quotient truncates to INT32_MIN; neither may be undefined behaviour.
TEST_F(LineConversionTest, GridPositionWrapsAroundInt32) {
  struct Case {
    std::int32_t iwl;
    std::int32_t igrid0;
    double ratiolg;
    std::int32_t kpos;
  };
  // Vacuum runs, so WLOUT is exp(IWL * WLSTEP) nm.
  static constexpr Case kCases[] = {
      // 3000002 - INT32_MIN + 1 wraps past INT32_MAX.
      {12000000, INT32_MIN, 1.9999980000601777e-6, -2144483645},
      // ln(WLOUT) / 0 = +inf -> INT32_MIN, then INT32_MIN - 2995736 wraps.
      {12000000, 2995736, 0.0, 2144487913},
      // IWL 0: WLOUT = 1 nm, so 0 / 0 = NaN -> INT32_MIN; INT32_MIN - 0 + 1.
      {0, 0, 0.0, INT32_MIN + 1},
  };
  for (const Case& c : kCases) {
    PackedLine line = worked_line();
    line.iwl = c.iwl;
    convert(line, ConversionConstants{c.igrid0, 1, c.ratiolg});
    EXPECT_EQ(compact_.kpos, c.kpos) << "IWL " << c.iwl << " IGRID0 " << c.igrid0;
  }
}

// The program runs with flush-to-zero; quotients that would be subnormal must come out as 0
// (no step may escape to a precision the flag does not govern). A vacuum wavelength of
// e^-10 nm makes ν about 6.6e21 Hz, so GFNU and D1NU fall below the float normal range.
TEST_F(LineConversionTest, SubnormalResultsFlushToZeroUnderFlushToZero) {
  PackedLine line = worked_line();
  line.iwl = -20000000;
  line.ixgf = 1;
  line.ixd1 = 1;

  convert(line, kAirRun);
  ASSERT_EQ(std::fpclassify(compact_.gfnu), FP_SUBNORMAL);  // the case is meaningful
  ASSERT_EQ(std::fpclassify(compact_.d1nu), FP_SUBNORMAL);
  const float d2nu = compact_.d2nu;

  std::fenv_t saved;
  ASSERT_EQ(std::fegetenv(&saved), 0);
  enable_flush_to_zero();
  convert(line, kAirRun);
  ASSERT_EQ(std::fesetenv(&saved), 0);

  EXPECT_EQ(compact_.gfnu, 0.0f);
  EXPECT_EQ(compact_.d1nu, 0.0f);
  EXPECT_EQ(compact_.d2nu, d2nu);  // normal results are untouched
}

TEST(SpeciesCodeTest, ElementPlusHundredthsPerSlot) {
  struct Case {
    std::int32_t ispx;
    double spcode;
  };
  static constexpr Case kCases[] = {
      {1, 1.0},
      {2, 1.0099999904632568},
      {5, 1.0399999618530273},
      {6, 1.9900000095367432},  // slot 6 of element 1 codes as element 2 minus 0.01
      {7, 2.0},
      {152, 26.010000228881836},
      {156, 26.989999771118164},
      {240, 40.9900016784668},
      {299, 50.040000915527344},
      {594, 99.98999786376953},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(static_cast<double>(species_code(c.ispx)), c.spcode) << "ISPX " << c.ispx;
  }
}

}  // namespace
}  // namespace linex
