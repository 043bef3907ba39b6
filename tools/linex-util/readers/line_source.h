// Reading a text input line by line in large blocks, without holding more of it than the
// current block: a file, standard input when the name is "-", or bytes in memory. gzip data is
// recognised by its first bytes (not by a name) and decompressed as it is read.
//
// Only text is read: an input that starts like a binary file (a packed line list, a line file,
// an image, ...) is refused with what it looks like, as is one with a NUL or other control byte
// anywhere (tab, line feed, vertical tab, form feed and carriage return are text), and one with a
// line longer than kLongestLine: none of them is a line list, and a message never shows its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linex-util/run_files/input_file.h"

namespace linex::util {

class GzipStream;

// Bytes in memory read as an input named `name` (for tests and the fuzz harnesses); `bytes` must
// outlive the source.
struct MemoryInput {
  std::string name;
  std::string_view bytes;
};

class LineSource {
 public:
  // No line list has lines this long (1 MiB): a longer one means the input is not a line list,
  // and reading stops there instead of filling memory (/dev/zero has no line end).
  static constexpr std::size_t kLongestLine = std::size_t{1} << 20;

  // Opens `path` ("-": standard input, which is not closed afterwards). DataError when the file
  // cannot be opened or is a directory.
  explicit LineSource(const std::string& path);
  // Reads only bytes [begin, end) of the regular, uncompressed file `path` (a byte-order mark
  // only at 0).
  LineSource(const std::string& path, std::uint64_t begin, std::uint64_t end);
  explicit LineSource(MemoryInput input);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The name for messages: the path, or "standard input".
  const std::string& name() const { return name_; }

  // The next line, without its end ("\n" or "\r\n") and, on the first line, without a UTF-8
  // byte-order mark. The view stays valid until the next call. False at the end of the input;
  // DataError when it cannot be read, is no text, or its gzip data is corrupt or cut short.
  bool next(std::string_view& line);

  // The 1-based number of the line next() returned last.
  std::size_t line_number() const { return line_number_; }

  // DataError for the line next() returned last: "NAME:LINE: problem", and with a column
  // "NAME:LINE: column COLUMN: problem".
  [[noreturn]] void fail(const std::string& problem) const;
  [[noreturn]] void fail_column(std::string_view column, const std::string& problem) const;

  // The offset in the (decompressed) input of the first byte next() has not returned.
  std::uint64_t offset() const { return next_read_ - (end_ - begin_); }

  // The size of the input when it is an uncompressed regular file.
  std::optional<std::uint64_t> regular_file_size() const;

  // Whether the input is gzip data (known once head() or next() has been called).
  bool compressed() const { return gzip_ != nullptr; }

  // The first bytes of the input (at least its first block, unless the input is shorter),
  // without consuming them: for recognising the kind of input before reading it.
  std::string_view head();

 private:
  // Reads more of the input behind the unread part; false at its end.
  bool fill();
  // Up to `room` bytes of the input's content (decompressed), 0 only at its end.
  std::size_t produce(char* into, std::size_t room);
  // Up to `room` bytes as stored (compressed or not), 0 only at its end.
  std::size_t read_stored(char* into, std::size_t room);
  // Refuses content that is no text; `block` was read at offset `at` of the content.
  void check_text(std::string_view block, std::uint64_t at);
  [[noreturn]] void fail_long_line() const;

  std::string name_;
  std::optional<InputFile> file_;  // none for memory
  std::string_view memory_;        // the unread bytes of a memory input
  bool from_memory_ = false;
  std::unique_ptr<GzipStream> gzip_;
  bool at_end_ = false;
  bool started_ = false;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t line_number_ = 0;
  std::uint64_t next_read_ = 0;        // offset in the content of the next byte to read
  std::uint64_t stored_read_ = 0;      // offset in the input as stored of the next byte to read
  std::uint64_t limit_ = UINT64_MAX;   // end of the range to read (uncompressed files only)
  bool ranged_ = false;
};

}  // namespace linex::util
