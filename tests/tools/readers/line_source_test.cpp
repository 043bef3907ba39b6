// The line source under every reader: lines in blocks, gzip recognised by its bytes, text only.
#include "linex-util/readers/line_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/line_records.h"
#include "format/record_frame.h"
#include "linex-util/common/errors.h"
#include "support/line_list_fixtures.h"

namespace linex::util {
namespace {

struct Outcome {
  std::vector<std::string> lines;
  std::string error;
};

Outcome read(const std::string& bytes) {
  Outcome o;
  try {
    LineSource source(MemoryInput{"in", bytes});
    std::string_view line;
    while (source.next(line)) o.lines.emplace_back(line);
  } catch (const DataError& e) {
    o.error = e.what();
  }
  return o;
}

TEST(LineSourceTest, LinesOfEveryEndingAndCompression) {
  const std::vector<std::string> want = {"first", "", "third\tline", "last"};
  const std::string text = "first\n\nthird\tline\nlast\n";
  std::string large(3u << 20, 'x');
  for (std::size_t i = 1000; i < large.size(); i += 1000) large[i] = '\n';
  // Two gzip members one after the other read as their texts one after the other.
  const std::string members = testing::gzip_of("first\n\nthi") + testing::gzip_of("rd\tline\nlast");
  for (const std::string& twin : {text, text.substr(0, text.size() - 1), testing::with_crlf(text), "\xEF\xBB\xBF" + text,
                                  testing::gzip_of(text), members}) {
    const Outcome o = read(twin);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.lines, want);
  }
  const Outcome big = read(testing::gzip_of(large));
  EXPECT_EQ(big.error, "");
  EXPECT_EQ(big.lines.size(), large.size() / 1000 + 1);
}

// What is no line list is refused with what it looks like, and its bytes never show.
TEST(LineSourceTest, RefusesWhatIsNoTextLineList) {
  PackedLine line{12429219, -3520, 19384, 15384, 24384, 11384, 9384};
  std::string packed(32, '\0');
  line.encode(reinterpret_cast<unsigned char*>(packed.data()));
  line.iwl += 5;
  line.encode(reinterpret_cast<unsigned char*>(packed.data()) + 16);
  std::string compact(8 + 32 + 8 + 32, '\x11');
  for (const std::size_t at : {0u, 36u, 40u, 76u}) encode_length_word(reinterpret_cast<unsigned char*>(compact.data()) + at, 32);
  std::string header(8 + 2856, '\0');
  encode_length_word(reinterpret_cast<unsigned char*>(header.data()), 2856);
  encode_length_word(reinterpret_cast<unsigned char*>(header.data()) + 4 + 2856, 2856);
  const std::string gzip = testing::gzip_of(std::string(200, 'a') + "\n");
  std::string many_lines;
  while (many_lines.size() < 2200000) many_lines += std::string(99, 'a') + "\n";
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {packed, "in: not a text line list: it looks like a packed line list (binary, 16-byte records)"},
      {compact, "in: not a text line list: it looks like a compact line file (fort.12; binary, 32-byte records"},
      {header, "in: not a text line list: it looks like a run header (fort.93; a binary record"},
      {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "in: not a text line list: it looks like a PNG image"},
      {std::string("\xFF\xFEw\0a\0", 6), "in: not a text line list: it looks like UTF-16 text (save it as UTF-8)"},
      {"BZh91AY&SY", "in: not a text line list: it looks like bzip2-compressed data"},
      {std::string(4096, '\0'), "in: not a text line list: it looks like binary zeros"},
      {"a,b\n1,2\x1B[2J\n", "in: not a text line list: it looks like binary data (byte 0x1B at offset 7 is no text)"},
      // Past the first block (1 MiB), with its offset in the input.
      {many_lines + "\x01", "in: not a text line list: a control byte 0x01 at offset 2200000 (binary data?)"},
      {std::string(LineSource::kLongestLine + 1, 'a'), "in:1: a line longer than 1 MiB: not a line list"},
      {"x\n" + std::string(LineSource::kLongestLine + 1, 'a') + "\n", "in:2: a line longer than 1 MiB: not a line list"},
      {gzip.substr(0, gzip.size() - 4), "in: the gzip data ends before its end: the file is cut short"},
      {gzip.substr(0, 12) + "\xFF\xFF\xFF" + gzip.substr(15), "in: corrupt gzip data ("},
      {gzip + "trailing", "in: bytes after the end of the gzip data that start no further gzip member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(read(c.bytes).error.substr(0, std::string(c.error).size()), c.error);
  }
}

// Every byte value past the first block, at each place in an eight-byte word in turn: the
// control bytes but tab, line feed, vertical tab, form feed and carriage return are refused.
TEST(LineSourceTest, ControlBytesAnywhere) {
  std::string text;
  while (text.size() < (1u << 20) + 4096) text += std::string(63, 'a') + "\n";
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    const bool control = (b < 0x20 && (b < '\t' || b > '\r')) || b == 0x7F;
    const std::string error = read(text + std::string(static_cast<std::size_t>(b % 8), 'b') + c + "cdefghij\n").error;
    EXPECT_EQ(error.empty(), !control) << b << ": " << error;
  }
}

}  // namespace
}  // namespace linex::util
