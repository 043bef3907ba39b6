/*
 * Classifies a file from its opening bytes alone, with no file access and no state kept between
 * calls. foreign_content tries the strictest evidence first: a signature, then a framed first
 * record, then the packed-record test, and at last it reports the first byte that is not text. An
 * empty result means that nothing foreign was recognised. How much can be recognised depends on
 * how many bytes the caller passes, since a framed record counts only when it lies whole within
 * them.
 */
#include "linex-util/common/content_look.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "format/line_records.h"
#include "format/record_frame.h"
#include "format/run_header.h"

namespace linex::util {

namespace {

bool is_text_byte(unsigned char c) { return c >= 0x20 ? c != 0x7F : (c >= '\t' && c <= '\r'); }

struct Signature {
  // A view built from a plain literal ends at its first NUL, so a magic that contains one, as the
  // xz entry does, needs its length spelled out.
  std::string_view magic;
  const char* look;
};

// Files people keep beside their line lists, by the bytes they start with.
constexpr std::array<Signature, 13> kSignatures = {{
    {"\x1F\x8B", "gzip-compressed data"},
    {"\x89PNG\r\n\x1A\n", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {"%PDF-", "a PDF document"},
    {"SIMPLE  =", "a FITS file"},
    {"\x7F" "ELF", "a program or library (ELF)"},
    {"PK\x03\x04", "a zip archive (a spreadsheet such as .xlsx is one; save it as CSV)"},
    {"BZh", "bzip2-compressed data (decompress it first; pack reads gzip itself)"},
    {std::string_view("\xFD" "7zXZ\0", 6), "xz-compressed data (decompress it first; pack reads gzip itself)"},
    {"\x28\xB5\x2F\xFD", "zstd-compressed data (decompress it first; pack reads gzip itself)"},
    {"\xFF\xFE", "UTF-16 text (save it as UTF-8)"},
}};

// Does no bounds check of its own: the caller must make sure that a whole word lies at `at`.
std::int32_t int32_at(std::string_view bytes, std::size_t at) {
  return load_i32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

// The first record of a sequential record file: a positive length word, the payload and the
// same length word again, all within `head`.
std::optional<std::int32_t> first_record_length(std::string_view head) {
  if (head.size() < 2 * kLengthWordBytes) return std::nullopt;
  const std::int32_t length = int32_at(head, 0);
  // Adding in 64 bits keeps a length near INT32_MAX from overflowing, and this test must come
  // before the closing word is read at an offset taken from the file.
  if (length <= 0 || static_cast<std::uint64_t>(length) + 2 * kLengthWordBytes > head.size()) return std::nullopt;
  if (int32_at(head, kLengthWordBytes + static_cast<std::size_t>(length)) != length) return std::nullopt;
  return length;
}

std::string sequential_look(std::int32_t length) {
  const auto n = static_cast<std::size_t>(length);
  if (n == CompactLine::kSize) return "a compact line file (fort.12; binary, 32-byte records between length words)";
  if (n == FullLineArea::kSize) return "a full line file (fort.14; binary, 224-byte records between length words)";
  if (n == RunHeader::kReadSize || n == RunHeader::kWrittenSize) {
    return "a run header (fort.93; a binary record between length words)";
  }
  return "a file of binary records between length words (a sequential record file)";
}

}  // namespace

// Empty input reads as text.
bool reads_as_text(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return is_text_byte(static_cast<unsigned char>(c)); });
}

bool looks_like_packed_list(std::string_view head, std::uint64_t size) {
  // Text has to be ruled out here because the index test below would let ASCII through: its
  // largest byte pair, 0x7E7E, is 32382, under the limit of 32768.
  if (size == 0 || size % PackedLine::kSize != 0 || head.size() < PackedLine::kSize || reads_as_text(head)) {
    return false;
  }
  constexpr std::size_t kRecordsLooked = 64;
  // At most 64 records (1024 bytes) are examined, and a partial record at the end of `head` is
  // ignored.
  const std::size_t records = std::min(kRecordsLooked, head.size() / PackedLine::kSize);
  constexpr std::uint16_t kLastIndex = 32768;
  std::int32_t previous = INT32_MIN;
  for (std::size_t r = 0; r < records; ++r) {
    const PackedLine l = PackedLine::decode(reinterpret_cast<const unsigned char*>(head.data()) + r * PackedLine::kSize);
    const bool indexes = l.ixgf >= 1 && l.ixgf <= kLastIndex && l.ixen <= kLastIndex && l.ixd1 <= kLastIndex &&
                         l.ixd2 <= kLastIndex && l.ixd3 <= kLastIndex;
    // Equal neighbouring IWL values are accepted; only a decrease refuses the file.
    if (l.iwl < previous || l.ispc == 0 || !indexes) return false;
    previous = l.iwl;
  }
  return true;
}

std::optional<std::string> known_foreign_kind(std::string_view head) {
  for (const Signature& s : kSignatures) {
    if (head.starts_with(s.magic)) return std::string(s.look);
  }
  if (head.starts_with("\xFE\xFF")) return std::string("UTF-16 text (save it as UTF-8)");
  // This has to follow the signature checks: "%PDF-" and "GIF89a" are plain ASCII, and the UTF-16
  // marks FF FE and FE FF also count as text bytes.
  if (reads_as_text(head)) return std::nullopt;
  if (const std::optional<std::int32_t> length = first_record_length(head)) return sequential_look(*length);
  return std::nullopt;
}

std::optional<std::string> run_record_file_kind(std::string_view head) {
  const std::optional<std::int32_t> length = first_record_length(head);
  if (!length) return std::nullopt;
  const auto n = static_cast<std::size_t>(*length);
  // Other framed lengths are dropped here, so the general sentence at the end of sequential_look
  // is reached only through known_foreign_kind.
  const bool run_record = n == CompactLine::kSize || n == FullLineArea::kSize || n == RunHeader::kReadSize ||
                          n == RunHeader::kWrittenSize;
  if (!run_record) return std::nullopt;
  return sequential_look(*length);
}

std::optional<std::string> foreign_content(std::string_view head, std::optional<std::uint64_t> size) {
  if (std::optional<std::string> kind = known_foreign_kind(head)) return kind;
  const auto text_end = std::find_if(head.begin(), head.end(), [](char c) { return !is_text_byte(static_cast<unsigned char>(c)); });
  // An empty `head` also leaves here, so below this point there is at least one byte and text_end
  // points at one that is not text.
  if (text_end == head.end()) return std::nullopt;
  if (std::all_of(head.begin(), head.end(), [](char c) { return c == '\0'; })) return std::string("binary zeros");
  // With the size unknown, the length of `head` rounded down to whole records stands in: 1000
  // bytes give 992, which passes the multiple-of-16 test, while fewer than 16 give 0, which is
  // refused.
  if (looks_like_packed_list(head, size.value_or(head.size() - head.size() % PackedLine::kSize))) {
    return std::string("a packed line list (binary, 16-byte records)");
  }
  const auto at = static_cast<std::size_t>(text_end - head.begin());
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto c = static_cast<unsigned char>(head[at]);
  // The two nibbles index the digit table, so byte 0x1B prints as "1" then "B".
  return std::string("binary data (byte 0x") + kHex[c >> 4] + kHex[c & 0xF] + " at offset " + std::to_string(at) +
         " is no text)";
}

}  // namespace linex::util
