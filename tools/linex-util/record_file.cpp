/*
 * Reads two kinds of binary file and hands their records to a callback: headerless lists of
 * fixed-size records, and sequential files whose payloads sit between two length words. A
 * sequential file is walked twice, first for its framing and then, freshly opened, for its
 * payloads, so a framing problem is reported before the callback sees any record. Kind detection
 * runs the same framing walk over the first record alone. Both readers number records from 1, call
 * `checked` once between the checks and the first record, and stop early when `visit` returns
 * false. Failures are thrown as DataError.
 */
#include "linex-util/record_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "files/byte_order.h"
#include "files/line_records.h"
#include "files/run_header.h"
#include "linex-util/errors.h"
#include "linex-util/output_file.h"

namespace linex::util {

namespace {

// Size of the word that holds the payload length, once before and once after each payload. A
// 32-byte payload thus takes 4 + 32 + 4 = 40 bytes on disk.
constexpr std::size_t kLengthWord = 4;

struct FileCloser {
  // unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_input(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw DataError("cannot read " + system_message(path, errno));
  // On some platforms fopen succeeds on a directory and only the later read fails, so it is
  // refused here with a plain message.
  if (S_ISDIR(st.st_mode)) throw DataError("cannot read " + path + ": is a directory");
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) throw DataError("cannot read " + system_message(path, errno));
  // A 1 MiB buffer, since records are read in small pieces. setvbuf has to come before the first
  // read or seek on the stream.
  std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
  return f;
}

// Reads exactly `size` bytes; false at a clean or partial end of file.
bool read_exact(std::FILE* f, const std::string& path, void* data, std::size_t size) {
  const std::size_t n = std::fread(data, 1, size, f);
  // A short count alone can mean end of file or a failed read; ferror separates the two, and only
  // the failure throws.
  if (n != size && std::ferror(f)) throw DataError("cannot read " + system_message(path, errno));
  return n == size;
}

std::string sizes_text(const std::vector<std::size_t>& sizes) {
  std::string s;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The last separator is "or": 2848 and 2856 give "2848 or 2856", and a single size gets no
    // separator.
    if (i > 0) s += i + 1 == sizes.size() ? " or " : ", ";
    s += std::to_string(sizes[i]);
  }
  return s;
}

// Where the framing of a sequential record file first goes wrong, or "" when it is sound.
// With `payload_sizes` empty any payload size is accepted.
struct FramingCheck {
  std::string problem;
  // Counts only records that passed every check, so it excludes the one `problem` describes.
  std::uint64_t records = 0;
  std::uint64_t first_payload = 0;  // payload size of record 1, when it is framed correctly
};

// Walks from record to record and stops at the first problem, at `max_records` or exactly at the
// end of the file. Bad framing is returned in the result, while I/O errors throw. An empty file
// gives zero records and no problem.
FramingCheck check_framing(const std::string& path, const std::vector<std::size_t>& payload_sizes,
                           std::uint64_t max_records) {
  FramingCheck result;
  FilePtr f = open_input(path);
  const std::uint64_t size = file_size(path);
  std::uint64_t at = 0;
  while (at < size && result.records < max_records) {
    const std::uint64_t number = result.records + 1;
    const std::string where =
        "record " + std::to_string(number) + " (byte " + std::to_string(at) + "): ";
    unsigned char word[kLengthWord];
    if (size - at < kLengthWord || !read_exact(f.get(), path, word, kLengthWord)) {
      result.problem = where + "only " + std::to_string(size - at) + " bytes left for a length word";
      return result;
    }
    const std::int32_t n = load_i32(word);
    // Must come before the conversion to unsigned: -1 would become 2^64 - 1, and adding 4 for the
    // trailing word would wrap to 3 and pass the size test below.
    if (n < 0) {
      result.problem = where + "negative length word " + std::to_string(n);
      return result;
    }
    const auto payload = static_cast<std::uint64_t>(n);
    // At least 4 bytes remain at this point, so the subtraction cannot wrap. For a lone 40-byte
    // record, 36 bytes follow the first word and 32 + 4 are needed, which just fits.
    if (size - at - kLengthWord < payload + kLengthWord) {
      result.problem = where + "length word " + std::to_string(n) + " but only " +
                       std::to_string(size - at - kLengthWord) + " bytes follow it";
      return result;
    }
    if (!payload_sizes.empty() &&
        std::find(payload_sizes.begin(), payload_sizes.end(), payload) == payload_sizes.end()) {
      result.problem = where + "payload of " + std::to_string(n) + " bytes, expected " +
                       sizes_text(payload_sizes);
      return result;
    }
    unsigned char trailer[kLengthWord];
    // The payload is skipped, not read. Seeking past the end of a file succeeds, so a file that
    // has shrunk shows up only when the trailing word is read.
    if (::fseeko(f.get(), static_cast<off_t>(payload), SEEK_CUR) != 0) {
      throw DataError("cannot read " + system_message(path, errno));
    }
    if (!read_exact(f.get(), path, trailer, kLengthWord)) {
      throw DataError("cannot read " + path + ": file shrank while being read");
    }
    if (load_i32(trailer) != n) {
      result.problem = where + "length word " + std::to_string(n) + " before the payload but " +
                       std::to_string(load_i32(trailer)) + " after it";
      return result;
    }
    at += payload + 2 * kLengthWord;
    if (result.records == 0) result.first_payload = payload;
    ++result.records;
  }
  return result;
}

}  // namespace

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "list";
    case FileKind::kCompact: return "compact";
    case FileKind::kFull: return "full";
    case FileKind::kHeader: return "header";
  }
  // Reached for a value that no case names. Without a default label, compilers can warn about an
  // enumerator that lacks a case.
  return "?";
}

const char* kind_description(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "packed line list (fort.11)";
    case FileKind::kCompact: return "compact line file (fort.12)";
    case FileKind::kFull: return "full line file (fort.14)";
    case FileKind::kHeader: return "run header file (fort.93)";
  }
  return "?";
}

std::uint64_t file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw DataError("cannot read " + system_message(path, errno));
  if (S_ISDIR(st.st_mode)) throw DataError("cannot read " + path + ": is a directory");
  return static_cast<std::uint64_t>(st.st_size);
}

// Framing is tested before the list size because a sequential file can also be a multiple of 16
// bytes long: two compact records take 2 * 40 = 80 = 5 * 16. Only record 1 is examined, so damage
// further on is left for the full walk of read_sequential_file.
FileKind guess_kind(const std::string& path) {
  const std::uint64_t size = file_size(path);
  const FramingCheck first = check_framing(path, {}, 1);
  if (first.problem.empty()) {
    const std::uint64_t n = first.first_payload;
    if (n == CompactLine::kSize) return FileKind::kCompact;
    if (n == FullLineArea::kSize) return FileKind::kFull;
    if (n == RunHeader::kReadSize || n == RunHeader::kWrittenSize) return FileKind::kHeader;
    throw DataError(path + ": a sequential record file whose first record has a payload of " +
                    std::to_string(n) + " bytes, which is none of the kinds dump reads (compact 32, "
                    "full 224, header 2848 or 2856); use --kind list if it is a packed line list");
  }
  if (size % PackedLine::kSize == 0) return FileKind::kList;
  throw DataError(path + ": cannot tell what this file is: not a sequential record file (" +
                  first.problem + ") and not a packed line list (size " + std::to_string(size) +
                  " bytes is not a multiple of 16)");
}

// A list has no framing, so divisibility of its size is the only check on its form. `record` is
// overwritten on each turn, so `visit` must copy whatever it wants to keep.
void read_packed_list(const std::string& path, const CheckedCallback& checked,
                      const std::function<bool(std::uint64_t, const unsigned char*)>& visit) {
  const std::uint64_t size = file_size(path);
  if (size % PackedLine::kSize != 0) {
    throw DataError(path + ": not a " + kind_description(FileKind::kList) + ": size " +
                    std::to_string(size) + " bytes is not a multiple of 16");
  }
  FilePtr f = open_input(path);
  if (checked) checked();
  unsigned char record[PackedLine::kSize];
  const std::uint64_t count = size / PackedLine::kSize;
  for (std::uint64_t i = 1; i <= count; ++i) {
    if (!read_exact(f.get(), path, record, sizeof record)) {
      throw DataError("cannot read " + path + ": file shrank while being read");
    }
    if (!visit(i, record)) return;
  }
}

void read_sequential_file(const std::string& path, FileKind kind,
                          const std::vector<std::size_t>& payload_sizes, const CheckedCallback& checked,
                          const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit) {
  // UINT64_MAX lifts the record limit, so the whole file is walked.
  const FramingCheck check = check_framing(path, payload_sizes, UINT64_MAX);
  if (!check.problem.empty()) {
    throw DataError(path + ": not a " + kind_description(kind) + ": " + check.problem);
  }
  FilePtr f = open_input(path);
  if (checked) checked();
  std::vector<unsigned char> payload;
  for (std::uint64_t i = 1; i <= check.records; ++i) {
    unsigned char word[kLengthWord];
    if (!read_exact(f.get(), path, word, kLengthWord)) {
      throw DataError("cannot read " + path + ": file shrank while being read");
    }
    // The cast relies on the first pass having refused negative lengths. The vector is reused
    // between records, so its contents last only until the next one.
    payload.resize(static_cast<std::size_t>(load_i32(word)));
    // The trailing word is read only to move on to the next record; the first pass has already
    // compared it with the leading one.
    if (!read_exact(f.get(), path, payload.data(), payload.size()) ||
        !read_exact(f.get(), path, word, kLengthWord)) {
      throw DataError("cannot read " + path + ": file shrank while being read");
    }
    if (!visit(i, payload)) return;
  }
}

}  // namespace linex::util
