// The file layer's rules seen through complete runs of the real program: how units find their
// files, how the line files are appended to and how the run header is rewritten.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/run_header.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

void move_file(const RunDir& dir, const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(dir.file(to)).parent_path());
  std::filesystem::rename(dir.file(from), dir.file(to));
}

// FORTnn names a unit's file: blanks around it dropped, "~/" meaning HOME, relative names taken in
// the working directory. The failure report shows the resulting full name.
TEST(FileLayer, EnvironmentNamesTheUnitsFiles) {
  const struct {
    const char* var;
    const char* value;   // "@" stands for the run directory
    const char* moved;   // where the file is, relative to the run directory
    const char* default_name;
    int unit;
  } cases[] = {
      {"FORT93", "  hdr.bin  ", "hdr.bin", "fort.93", 93},
      {"FORT11", "@/lists/all.bin", "lists/all.bin", "fort.11", 11},
      {"FORT12", "~/out/c.bin", "home/out/c.bin", "fort.12", 12},  // HOME is <run>/home
      {"FORT14", "data/full.bin", "data/full.bin", "fort.14", 14},
  };
  for (const bool present : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.var) + "=\"" + c.value + "\"" + (present ? "" : ", file missing"));
      RunDir dir;
      HeaderSpec header_spec;
      header_spec.nlines = 7;
      dir.make_run(header_spec, selected_lines(2));
      if (present) {
        move_file(dir, c.default_name, c.moved);
      } else {
        ASSERT_EQ(::unlink(dir.file(c.default_name).c_str()), 0);
      }
      std::string value = c.value;
      if (value[0] == '@') value = dir.path() + value.substr(1);
      RunOptions options;
      options.env[c.var] = value;
      options.env["HOME"] = dir.file("home");
      const RunResult r = dir.run(options);
      EXPECT_FALSE(dir.exists(c.default_name));
      if (!present) {
        EXPECT_TRUE(ended_with(r, 29, "file not found, unit " + std::to_string(c.unit) + ", file " + dir.file(c.moved),
                               "No such file or directory"));
        continue;
      }
      ASSERT_EQ(r.exit_status, 0) << r.err;
      const auto at = [&](const char* unit_default) { return dir.read(unit_default == std::string(c.default_name) ? c.moved : unit_default); };
      EXPECT_EQ(records_of(at("fort.12")).size(), 2u);
      EXPECT_EQ(records_of(at("fort.14")).size(), 2u);
      const Bytes header = at("fort.93");
      ASSERT_EQ(header.size(), 2864u);
      EXPECT_EQ(load_i32(header.data() + 4 + RunHeader::kNlines), 9);
    }
  }
}

TEST(FileLayer, RelativeNameInTheRootDirectoryStartsWithTwoSlashes) {
  RunDir dir;
  dir.make_run(HeaderSpec{}, selected_lines(2));
  // Relative to "/": the run directory's path without its leading slash.
  const std::string relative = dir.path().substr(1);
  RunOptions options;
  options.cwd = "/";
  for (const char* name : {"fort.11", "fort.12", "fort.14", "fort.93"}) {
    options.env[std::string("FORT") + (name + 5)] = relative + "/" + name;
  }
  const RunResult ok = dir.run(options);
  ASSERT_EQ(ok.exit_status, 0) << ok.err;
  EXPECT_EQ(records_of(dir.read("fort.12")).size(), 2u);

  options.env["FORT14"] = relative + "/none.bin";
  const RunResult missing = dir.run(options);
  EXPECT_TRUE(ended_with(missing, 29, "file not found, unit 14, file /" + dir.path() + "/none.bin",
                         "No such file or directory"));
}

TEST(FileLayer, LineFilesAreAppendedToWithoutTouchingWhatIsThere) {
  // Reference: the records three lines make in empty files.
  RunDir ref;
  ref.make_run(HeaderSpec{}, selected_lines(3));
  ASSERT_EQ(ref.run().exit_status, 0);
  const Bytes new12 = ref.read("fort.12");
  const Bytes new14 = ref.read("fort.14");
  ASSERT_EQ(new12.size(), 3u * 40u);
  ASSERT_EQ(new14.size(), 3u * 232u);

  // Existing records are never read but for the last one's frame, only appended to; their
  // payloads may hold anything. (Records of other sizes are no line file's: a torn file, 24.)
  const struct {
    Bytes old12, old14;
  } cases[] = {
      {filler_records(10, 32), filler_records(2, 224)},
      {framed(Bytes(32, 0xFF)), framed(Bytes(224, 0x00))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old12.size());
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.nlines = 10;  // counts the records of earlier runs
    dir.make_run(header_spec, selected_lines(3));
    dir.write("fort.12", c.old12);
    dir.write("fort.14", c.old14);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(dir.read("fort.12"), concat(c.old12, new12));
    EXPECT_EQ(dir.read("fort.14"), concat(c.old14, new14));
  }
}

// The header is read as its first record's first 2848 payload bytes and rewritten as exactly one
// record of 2856: those bytes with NLINES advanced, then NDELET and NELDLT as 0.
TEST(FileLayer, RunHeaderIsRewrittenAsOneRecord) {
  Bytes odd_fields = header_payload(HeaderSpec{});
  store_le32(odd_fields.data() + RunHeader::kTurbv, 0x7FA00001u);  // a signalling NaN
  for (std::size_t i = 0; i < RunHeader::kDeckjSize; ++i) {
    odd_fields[RunHeader::kDeckj + i] = static_cast<unsigned char>(i * 37 + 11);
  }
  store_le32(odd_fields.data() + RunHeader::kDeckj, 0x00000001u);  // a subnormal
  store_i32(odd_fields.data() + RunHeader::kNlines, 41);

  HeaderSpec written;
  written.payload_size = static_cast<std::int32_t>(RunHeader::kWrittenSize);
  Bytes with_counts = header_payload(written);
  store_i32(with_counts.data() + RunHeader::kNdelet, 5);
  store_i32(with_counts.data() + RunHeader::kNeldlt, 7);

  Bytes long_payload = header_payload(HeaderSpec{});
  long_payload.resize(4000, 0xEE);

  const struct {
    const char* what;
    Bytes file;
    std::size_t selected;
  } cases[] = {
      {"read form", framed(header_payload(HeaderSpec{})), 2},
      {"written form with NDELET 5 and NELDLT 7", framed(with_counts), 2},
      {"two records", concat(framed(with_counts), framed(Bytes(100, 0x33))), 0},
      {"payload longer than a header", framed(long_payload), 1},
      {"signalling NaN and arbitrary bytes", framed(odd_fields), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    dir.make_run(HeaderSpec{}, c.selected > 0 ? selected_lines(c.selected) : std::vector<PackedLine>{line_at(iwl_of(500.0))});
    dir.write("fort.93", c.file);
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_status, 0) << r.err;

    Bytes expected(c.file.begin() + 4, c.file.begin() + 4 + RunHeader::kReadSize);
    store_i32(expected.data() + RunHeader::kNlines,
              load_i32(expected.data()) + static_cast<std::int32_t>(c.selected));
    expected.resize(RunHeader::kWrittenSize, 0);
    EXPECT_EQ(dir.read("fort.93"), framed(expected));
  }
}

}  // namespace
}  // namespace linex::testing
