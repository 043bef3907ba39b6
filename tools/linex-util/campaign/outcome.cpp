/*
 * Turns one run's result into the text of its outcome file and back, and computes the sizes and
 * CRC-32 sums that text carries. Writer and parser share their keys and separators through
 * campaign_words, so a changed key changes both sides at once. Each line after the first is a key,
 * a space and a value. A number or sum that does not parse raises DataError with the file and
 * line, while an unknown key is passed over.
 */
#include "linex-util/campaign/outcome.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/sha256.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/input_file.h"

namespace linex::util {

namespace {

namespace words = campaign_words;
namespace key = campaign_words::outcome_key;

std::string sum_text(const char* name, const FileSum& s) {
  return std::string(name) + " " + std::to_string(s.bytes) + words::kSumSeparator + crc32_text(s.crc32) + "\n";
}

template <typename Int>
bool read_integer(std::string_view text, Int& value, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars skips no blanks, takes no "0x" and reports overflow through ec. Asking that end
  // reach the last character also refuses "12x", where it would stop after 12.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool read_sum(std::string_view rest, FileSum& s) {
  const std::string_view separator = words::kSumSeparator;
  // Splits "7880 bytes crc32 5f0c13a2" into 7880, read in base 10, and 5f0c13a2, read in base 16.
  // A sum too large for 32 bits fails as out of range.
  const std::size_t a = rest.find(separator);
  return a != std::string_view::npos && read_integer(rest.substr(0, a), s.bytes) &&
         read_integer(rest.substr(a + separator.size()), s.crc32, 16);
}

}  // namespace

std::string crc32_text(std::uint32_t crc32) {
  char text[16];
  // Padding keeps the width at eight digits: 0xd8e44f1 becomes "0d8e44f1".
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc32));
  return text;
}

std::string Outcome::end_text() const {
  switch (end) {
    case End::kExit:
      return std::string(words::kEndExit) + " " + std::to_string(code);
    case End::kSignal:
      return std::string(words::kEndSignal) + " " + std::to_string(code);
    case End::kNotRun:
      break;
  }
  // The wording for messages; the file holds kEndNotRun instead, which outcome_text picks itself.
  return words::kEndNotRunShown;
}

std::string outcome_text(const Outcome& o) {
  const auto line = [](const char* key, const std::string& value) { return std::string(key) + " " + value + "\n"; };
  std::string text = std::string(words::kOutcomeFirstLine) + "\n";
  text += line(key::kRun, o.run);
  text += line(key::kWindow, shortest(o.wlbeg) + " " + shortest(o.wlend));
  // An optional line is left out when its field is empty, and parse_outcome then leaves that field
  // at its empty default, so absence survives the round trip.
  if (!o.list_sha256.empty()) text += line(key::kListSha256, o.list_sha256);
  text += line(key::kEnd, o.end == Outcome::End::kNotRun ? std::string(words::kEndNotRun) : o.end_text());
  text += line(key::kWallSeconds, fixed(o.wall_seconds, 6));
  text += line(key::kLines, std::to_string(o.lines));
  text += sum_text(words::kCompactName, o.compact);
  text += sum_text(words::kFullName, o.full);
  if (o.header) text += sum_text(words::kHeaderName, *o.header);
  if (!o.error.empty()) text += line(key::kError, o.error);
  if (!o.command.empty()) text += line(key::kCommand, o.command);
  return text;
}

Outcome parse_outcome(const std::string& text, const std::string& path) {
  Outcome o;
  std::size_t at = 0, line_number = 0;
  bool have_end = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    const std::size_t space = line.find(' ');
    // Without a space in the line, the whole line is the key. This local does not hide the
    // namespace key below: a name before :: is looked up among namespaces, types and templates
    // only.
    const std::string_view key = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    bool ok = true;
    if (line_number == 1) {
      ok = line == words::kOutcomeFirstLine;
    } else if (key == key::kRun) {
      o.run = std::string(rest);
    } else if (key == key::kWindow) {
      const std::size_t s = rest.find(' ');
      ok = s != std::string_view::npos && read_decimal(rest.substr(0, s), o.wlbeg) &&
           read_decimal(rest.substr(s + 1), o.wlend);
    } else if (key == key::kEnd) {
      have_end = true;
      // Each end line says the whole end: a later one (only damage writes two) replaces it.
      if (rest == words::kEndNotRun) {
        o.end = Outcome::End::kNotRun;
        o.code = 0;
      } else if (const std::optional<std::string_view> code = words::after_word(rest, words::kEndExit)) {
        o.end = Outcome::End::kExit;
        ok = read_integer(*code, o.code);
      } else if (const std::optional<std::string_view> signal = words::after_word(rest, words::kEndSignal)) {
        o.end = Outcome::End::kSignal;
        ok = read_integer(*signal, o.code);
      } else {
        ok = false;
      }
    } else if (key == key::kWallSeconds) {
      ok = read_decimal(rest, o.wall_seconds);
    } else if (key == key::kLines) {
      ok = read_integer(rest, o.lines);
    } else if (key == words::kCompactName) {
      ok = read_sum(rest, o.compact);
    } else if (key == words::kFullName) {
      ok = read_sum(rest, o.full);
    } else if (key == words::kHeaderName) {
      o.header.emplace();
      ok = read_sum(rest, *o.header);
    } else if (key == key::kListSha256) {
      o.list_sha256 = std::string(rest);
      ok = is_hex_digest(rest);
    } else if (key == key::kError) {
      o.error = std::string(rest);
    } else if (key == key::kCommand) {
      o.command = std::string(rest);
    }
    if (!ok) {
      throw DataError(
          words::fill_words(words::damage::kNotOutcomeLine, {{"file", path}, {"line", std::to_string(line_number)}}));
    }
  }
  // An Outcome starts as kExit with code 0, which done() takes for success. Without this check a
  // text cut off before its end line, or an empty one, would pass for a finished run.
  if (!have_end) throw DataError(words::fill_words(words::damage::kNoEnd, {{"file", path}}));
  return o;
}

FileSum sum_file(const std::string& path) {
  // Where it stands (a link planted in the run's place is refused), and only the bytes it held
  // when opened: neither a FIFO nor an endless device holds the committer up.
  const InputFile file(path, InputFile::Access::kRead, InputFile::Links::kRefuse);
  if (!file.regular()) throw DataError("cannot read " + path + ": not a regular file");
  FileSum s;
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // One block per thread, reused: a run's outcome sums two files, and many runs end each second.
  thread_local std::vector<unsigned char> block(1 << 16);
  while (s.bytes < file.size()) {
    // A file of 70000 bytes takes two reads, of 65536 and 4464 bytes.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), file.size() - s.bytes));
    const std::size_t got = file.read_at(s.bytes, block.data(), n);
    crc = ::crc32(crc, block.data(), static_cast<uInt>(got));
    s.bytes += got;
    // A short read means the file now ends earlier than its size said. s.bytes then counts what
    // was really read, and leaving here keeps a read of 0 bytes from repeating forever.
    if (got < n) break;
  }
  s.crc32 = static_cast<std::uint32_t>(crc);
  return s;
}

}  // namespace linex::util
