// Reading the pipeline's binary files: the packed line list (16-byte records, no framing) and
// sequential record files (int32 length word, payload, the same length word again).
//
// Every reader checks the whole of a regular file before handing out the first record, so a
// caller never acts on part of a file that turns out to be of the wrong kind. A stream (a pipe, a
// terminal, a character device: /dev/stdin) is read once, front to back, as its bytes come: each
// record is checked before it is handed out, and a fault after the records before it ends the
// reading. The checks fail with DataError messages that say what was found and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

enum class FileKind { kList, kCompact, kFull, kHeader };

// "list", "compact", "full", "header".
const char* kind_name(FileKind kind);
// What the file is, in words, e.g. "compact line file (fort.12)".
const char* kind_description(FileKind kind);
// The kind whose default name (fort.11, fort.12, fort.14, fort.93: as linex names a unit without
// FORTnn) is the last name of `path`; nullopt for any other name.
std::optional<FileKind> kind_by_default_name(const std::string& path);

// The kind of a non-empty file from its content: a sequential record file when its first record
// is framed correctly (payload 32: compact, 224: full, 2848 or 2856: header; any other payload
// is an error), otherwise a packed line list when its size is a multiple of 16, otherwise an
// error. The caller handles empty files.
FileKind guess_kind(const std::string& path);

// Visitors return false to stop before the next record (a stream is still read, and checked,
// to its end).
//
// Called once the whole file has passed its checks, before the first record is visited.
using CheckedCallback = std::function<void()>;

// Calls `visit(record_number, bytes)` for each 16-byte record of a packed line list, numbered
// from 1, after checking that the size is a multiple of 16.
void read_packed_list(const std::string& path, const CheckedCallback& checked,
                      const std::function<bool(std::uint64_t, const unsigned char*)>& visit);

// Calls `visit(record_number, payload)` for each record of a sequential record file whose
// payloads must all have one of `payload_sizes` (not empty), after checking every record's
// framing and size.
void read_sequential_file(const std::string& path, FileKind kind,
                          const std::vector<std::size_t>& payload_sizes, const CheckedCallback& checked,
                          const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit);

class InputFile;

// A file of the pipeline opened once, for the readers above: what `dump` reads, whose first
// bytes tell its kind before its records are read.
class RecordInput {
 public:
  // DataError "cannot read PATH: ..." when it cannot be opened. A FIFO waits for its writer.
  explicit RecordInput(const std::string& path);
  ~RecordInput();
  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

  const std::string& path() const { return path_; }
  bool stream() const;
  // True when the file holds no byte (a stream: ended before its first byte).
  bool empty();
  FileKind guess_kind();
  void read_packed_list(const CheckedCallback& checked,
                        const std::function<bool(std::uint64_t, const unsigned char*)>& visit);
  void read_sequential_file(FileKind kind, const std::vector<std::size_t>& payload_sizes,
                            const CheckedCallback& checked,
                            const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit);

 private:
  class Ahead;  // a stream's bytes read ahead
  std::string path_;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<Ahead> ahead_;  // streams only
};

}  // namespace linex::util
