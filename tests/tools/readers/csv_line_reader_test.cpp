// Pack's own CSV reader through its interface: text in, the lines a recording sink receives out.
#include "linex-util/readers/csv_line_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "linex-util/common/errors.h"
#include "support/line_list_fixtures.h"
#include "tools/readers/recording_sink.h"

namespace linex::util {
namespace {

struct Outcome {
  RecordingSink sink;
  std::string error;
};

Outcome read(const std::string& text, CsvOptions options = {}) {
  Outcome o;
  try {
    LineSource source(MemoryInput{"in.csv", text});
    const CsvReader reader(source, options);
    reader.read_rows(source, o.sink);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

const std::string kList =
    "# invented lines\n"
    "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n"
    "500.1,26.00,-1.5,1000.5,1e8,1e-5,1e-7,1\n"
    "\n"
    "499.9,26.01,-2.5,0,0,,,0\n";

// The same list with a byte-order mark, Windows line endings, no last line end, or gzip-compressed
// gives the same lines.
TEST(CsvReaderTest, TwinsReadAlike) {
  const Outcome plain = read(kList);
  ASSERT_EQ(plain.error, "");
  ASSERT_EQ(plain.sink.lines.size(), 2u);
  EXPECT_EQ(plain.sink.lines[1].vacuum_nm, 499.9);
  EXPECT_FALSE(plain.sink.lines[1].selected);
  std::string unended = kList;
  unended.pop_back();
  for (const std::string& twin : {"\xEF\xBB\xBF" + kList, testing::with_crlf(kList), testing::with_crlf(unended),
                                  testing::gzip_of("\xEF\xBB\xBF" + testing::with_crlf(unended))}) {
    const Outcome o = read(twin);
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(o.sink.lines.size(), plain.sink.lines.size());
    for (std::size_t i = 0; i < o.sink.lines.size(); ++i) {
      EXPECT_EQ(o.sink.lines[i].vacuum_nm, plain.sink.lines[i].vacuum_nm);
      EXPECT_EQ(o.sink.lines[i].species.z, plain.sink.lines[i].species.z);
      EXPECT_EQ(o.sink.lines[i].loggf, plain.sink.lines[i].loggf);
      EXPECT_EQ(o.sink.lines[i].lower_energy, plain.sink.lines[i].lower_energy);
      EXPECT_EQ(o.sink.lines[i].damping, plain.sink.lines[i].damping);
      EXPECT_EQ(o.sink.lines[i].selected, plain.sink.lines[i].selected);
    }
  }
}

// A value quoted from the input in a message is cut and never carries its control bytes.
TEST(CsvReaderTest, MessagesQuoteValuesShortAndPrintable) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  EXPECT_EQ(read(header + "500,26.00," + std::string(5000, '7') + "x,0\n").error,
            "in.csv:2: column loggf: malformed number '" + std::string(60, '7') + "...'");
  EXPECT_EQ(read(header + "500,26.00,-1,1e\xC3\xA9\n").error, "in.csv:2: column elo_cm1: malformed number '1e\xC3\xA9'");
  EXPECT_EQ(read(header + "500,26.00,-1,1e\xFF\n").error, "in.csv:2: column elo_cm1: malformed number '1e\\xFF'");
}

// Codes with one decimal that read as stages above V are counted for the summary's warning; with
// the stage in tenths they read as meant, and a code in hundredths is refused.
TEST(CsvReaderTest, SpeciesConventions) {
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  const std::string tenths = header + "500.1,26.0,-1,0\n500.2,26.1,-1,0\n500.3,22.1,-1,0\n500.4,26,-1,0\n";
  const Outcome hundredths = read(tenths);
  ASSERT_EQ(hundredths.error, "");
  EXPECT_EQ(hundredths.sink.species_codes.one_decimal, 3u);
  EXPECT_EQ(hundredths.sink.species_codes.more_decimals, 0u);
  EXPECT_EQ(hundredths.sink.species_codes.above_v, 2u);
  EXPECT_EQ(hundredths.sink.species_codes.first_above_v, "26.1");
  EXPECT_EQ(read(header + "500.1,26.01,-1,0\n500.2,26.1,-1,0\n").sink.species_codes.more_decimals, 1u);

  CsvOptions options;
  options.species_convention = SpeciesConvention::kTenths;
  const Outcome read_so = read(tenths, options);
  ASSERT_EQ(read_so.error, "");
  ASSERT_EQ(read_so.sink.lines.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read_so.sink.lines[i].species.stage, i == 1 || i == 2 ? 1 : 0) << i;
  EXPECT_EQ(read_so.sink.species_codes.one_decimal, 0u);
  for (const char* code : {"26.01", "26.10", "26.", "Fe"}) {
    EXPECT_EQ(read(header + "500.1," + code + ",-1,0\n", options).error,
              std::string("in.csv:2: column species: '") + code +
                  "' is not a species code with the stage in tenths such as 26.1 for Fe II (--species-convention "
                  "tenths)");
  }
}

}  // namespace
}  // namespace linex::util
