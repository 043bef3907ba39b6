/*
 * Reads small files under a byte bound, reporting a breach as DataError. read_small_file builds on
 * read_small_file_if_present and turns absence into an error, while read_file_start makes one read
 * and applies no rule.
 */
#include "linex-util/run_files/small_file.h"

#include <cerrno>
#include <memory>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/input_file.h"

namespace linex::util {

namespace {

// Reads `file` to its end, failing beyond `most_bytes`.
std::string read_through(InputFile& file, std::size_t most_bytes) {
  std::string text;
  char block[16384];
  for (;;) {
    const std::size_t got = file.read(block, sizeof block);
    // text never outgrows most_bytes, so the unsigned subtraction cannot wrap; comparing this way
    // also avoids an overflowing sum.
    if (got > most_bytes - text.size()) {
      throw DataError("cannot read " + file.path() + ": more than " + std::to_string(most_bytes) + " bytes");
    }
    text.append(block, got);
    // A short block counts as the end, so a file of exactly 16384 bytes takes a second read that
    // returns 0.
    if (got < sizeof block) return text;
  }
}

}  // namespace

std::optional<std::string> read_small_file_if_present(const std::string& path, const SmallFileRule& rule) {
  const std::unique_ptr<InputFile> file = InputFile::open_if_present(path);
  if (!file) return std::nullopt;
  if (!file->regular()) {
    if (!rule.read_streams) throw DataError("cannot read " + path + ": not a regular file");
    file->wait_for_data();
  }
  return read_through(*file, rule.most_bytes);
}

std::string read_small_file(const std::string& path, const SmallFileRule& rule) {
  std::optional<std::string> text = read_small_file_if_present(path, rule);
  if (!text) throw DataError("cannot read " + system_message(path, ENOENT));
  return *text;
}

std::optional<std::string> read_file_start(const std::string& path, std::size_t n) {
  const std::unique_ptr<InputFile> file = InputFile::open_if_present(path);
  if (!file || !file->regular()) return std::nullopt;
  std::string text(n, '\0');
  text.resize(file->read(text.data(), n));
  return text;
}

}  // namespace linex::util
