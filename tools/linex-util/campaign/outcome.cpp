/*
 * Turns the record of one finished run into text and back, and sums the run's files for it. The
 * writer and the parser share the same keys and number forms, so a text that outcome_text writes
 * reads back through parse_outcome. Reading is strict on the first line and on the value of a
 * known key, while an absent file is an ordinary answer rather than an error. The sums come from
 * one pass over a file, bounded by its size at opening.
 */
#include "linex-util/campaign/outcome.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

constexpr const char* kFirstLine = "linex-util campaign outcome 1";

std::string sum_text(const char* name, const FileSum& s) {
  return std::string(name) + " " + std::to_string(s.bytes) + " bytes crc32 " + crc32_text(s.crc32) + "\n";
}

// The whole text must be the number: an empty field, trailing characters such as "12x", or a value
// too large for Int gives false. In base 16 the digits carry no "0x".
template <typename Int>
bool read_integer(std::string_view text, Int& value, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool read_sum(std::string_view rest, FileSum& s) {
  const std::size_t a = rest.find(" bytes crc32 ");
  // The separator is 13 characters long, so "7880 bytes crc32 5f0c13a2" splits into "7880", read
  // as decimal, and "5f0c13a2", read as hexadecimal.
  return a != std::string_view::npos && read_integer(rest.substr(0, a), s.bytes) &&
         read_integer(rest.substr(a + 13), s.crc32, 16);
}

}  // namespace

std::string crc32_text(std::uint32_t crc32) {
  char text[16];
  // Padded with zeros to a fixed width: 0x2a becomes "0000002a".
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc32));
  return text;
}

std::string Outcome::end_text() const {
  switch (end) {
    case End::kExit:
      return "exit " + std::to_string(code);
    case End::kSignal:
      return "signal " + std::to_string(code);
    case End::kNotRun:
      break;
  }
  return "not run";
}

std::string outcome_text(const Outcome& o) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "run " + o.run + "\n";
  text += "window " + shortest(o.wlbeg) + " " + shortest(o.wlend) + "\n";
  // The file says "not-run" where end_text() says "not run" for messages; the parser accepts only
  // the hyphenated form.
  text += "end " + (o.end == Outcome::End::kNotRun ? std::string("not-run") : o.end_text()) + "\n";
  text += "wall_seconds " + fixed(o.wall_seconds, 6) + "\n";
  text += "lines " + std::to_string(o.lines) + "\n";
  text += sum_text("fort.12", o.compact);
  text += sum_text("fort.14", o.full);
  // The error and the command must each be free of newlines, since the parser would take what
  // follows one as a line with its own key. Empty ones are left out and read back as empty.
  if (!o.error.empty()) text += "error " + o.error + "\n";
  if (!o.command.empty()) text += "command " + o.command + "\n";
  return text;
}

Outcome parse_outcome(const std::string& text, const std::string& path) {
  Outcome o;
  std::size_t at = 0, line_number = 0;
  bool have_end = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without its newline is still read.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    // Only the first space divides the line, so "command linex && ls" keeps "linex && ls" whole. A
    // line with no space is all key, with an empty rest.
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    bool ok = true;
    if (line_number == 1) {
      ok = line == kFirstLine;
    } else if (key == "run") {
      o.run = std::string(rest);
    } else if (key == "window") {
      const std::size_t s = rest.find(' ');
      ok = s != std::string_view::npos && read_decimal(rest.substr(0, s), o.wlbeg) &&
           read_decimal(rest.substr(s + 1), o.wlend);
    } else if (key == "end") {
      have_end = true;
      // Each end line says the whole end: a later one (only damage writes two) replaces it.
      if (rest == "not-run") {
        o.end = Outcome::End::kNotRun;
        o.code = 0;
      } else if (rest.rfind("exit ", 0) == 0) {
        o.end = Outcome::End::kExit;
        ok = read_integer(rest.substr(5), o.code);
      } else if (rest.rfind("signal ", 0) == 0) {
        o.end = Outcome::End::kSignal;
        ok = read_integer(rest.substr(7), o.code);
      } else {
        ok = false;
      }
    } else if (key == "wall_seconds") {
      ok = read_decimal(rest, o.wall_seconds);
    } else if (key == "lines") {
      ok = read_integer(rest, o.lines);
    } else if (key == "fort.12") {
      ok = read_sum(rest, o.compact);
    } else if (key == "fort.14") {
      ok = read_sum(rest, o.full);
    } else if (key == "error") {
      o.error = std::string(rest);
    } else if (key == "command") {
      o.command = std::string(rest);
    }
    // A key that matches none of the branches leaves ok true, so such a line is skipped rather
    // than refused.
    if (!ok) throw DataError(path + ":" + std::to_string(line_number) + ": not an outcome line");
  }
  // Without this line the default end, exit 0, would make a truncated or empty text count as a run
  // that is done.
  if (!have_end) throw DataError(path + ": not a run's outcome (no line 'end')");
  return o;
}

std::optional<Outcome> read_outcome(const std::string& path) {
  // An absent file gives nothing, so the caller can tell a run without an outcome from one whose
  // outcome is damaged, which throws.
  const std::optional<std::string> text = read_small_file_if_present(path, kOutcomeFile);
  if (!text) return std::nullopt;
  return parse_outcome(*text, path);
}

FileSum sum_file(const std::string& path) {
  // Where it stands (a link planted in the run's place is refused), and only the bytes it held
  // when opened: neither a FIFO nor an endless device holds the committer up.
  const InputFile file(path, InputFile::Access::kRead, InputFile::Links::kRefuse);
  if (!file.regular()) throw DataError("cannot read " + path + ": not a regular file");
  FileSum s;
  // This call gives the starting value 0, which is also the sum of an empty file.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // One block per thread, reused: a run's outcome sums two files, and many runs end each second.
  thread_local std::vector<unsigned char> block(1 << 16);
  while (s.bytes < file.size()) {
    // A file of 70000 bytes takes two reads, 65536 and then 4464, so bytes appended after opening
    // are not summed.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), file.size() - s.bytes));
    const std::size_t got = file.read_at(s.bytes, block.data(), n);
    crc = ::crc32(crc, block.data(), static_cast<uInt>(got));
    s.bytes += got;
    // A short read means the file ended early. Stopping here keeps bytes equal to what was summed,
    // and a read of nothing cannot repeat forever.
    if (got < n) break;
  }
  s.crc32 = static_cast<std::uint32_t>(crc);
  return s;
}

}  // namespace linex::util
