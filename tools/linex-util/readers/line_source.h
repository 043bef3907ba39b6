// Reading a text input line by line in large blocks, without holding more of it than the
// current block: a file, or standard input when the name is "-".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linex-util/run_files/input_file.h"

namespace linex::util {

class LineSource {
 public:
  // Opens `path` ("-": standard input, which is not closed afterwards). DataError when the file
  // cannot be opened or is a directory.
  explicit LineSource(const std::string& path);
  // Reads only bytes [begin, end) of the regular file `path` (a byte-order mark only at 0).
  LineSource(const std::string& path, std::uint64_t begin, std::uint64_t end);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The name for messages: the path, or "standard input".
  const std::string& name() const { return name_; }

  // The next line, without its end ("\n" or "\r\n") and, on the first line, without a UTF-8
  // byte-order mark. The view stays valid until the next call. False at the end of the input;
  // DataError when it cannot be read.
  bool next(std::string_view& line);

  // The 1-based number of the line next() returned last.
  std::size_t line_number() const { return line_number_; }

  // DataError for the line next() returned last: "NAME:LINE: problem", and with a column
  // "NAME:LINE: column COLUMN: problem".
  [[noreturn]] void fail(const std::string& problem) const;
  [[noreturn]] void fail_column(std::string_view column, const std::string& problem) const;

  // The offset in the input of the first byte next() has not returned.
  std::uint64_t offset() const { return next_read_ - (end_ - begin_); }

  // The size of the input when it is a regular file.
  std::optional<std::uint64_t> regular_file_size() const;

  // The first bytes of the input (at least its first block, unless the input is shorter),
  // without consuming them: for recognising the kind of input before reading it.
  std::string_view head();

 private:
  // Reads more of the input behind the unread part; false at its end.
  bool fill();

  std::string name_;
  std::optional<InputFile> file_;  // none for standard input
  int fd_ = -1;
  bool at_end_ = false;
  bool started_ = false;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t line_number_ = 0;
  std::uint64_t next_read_ = 0;        // offset in the input of the next byte to read
  std::uint64_t limit_ = UINT64_MAX;   // end of the range to read
  bool ranged_ = false;
};

}  // namespace linex::util
