#include "linex-util/readers/line_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "files/posix_io.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/output_file.h"

namespace linex::util {

namespace {

// Large enough that reading costs a few system calls per megabyte, small enough to stay in the
// second-level cache while it is parsed.
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

LineSource::LineSource(const std::string& path) : buffer_(kBlockSize) {
  if (path == "-") {
    name_ = "standard input";
    fd_ = STDIN_FILENO;
    return;
  }
  name_ = path;
  file_.emplace(path);
  fd_ = file_->fd();
  // A pipe is read as it fills.
  if (!file_->regular()) {
    if (const posix::Result r = posix::clear_nonblocking(fd_); !r.ok()) {
      throw DataError("cannot read " + system_message(path, r.error));
    }
  }
}

LineSource::LineSource(const std::string& path, std::uint64_t begin, std::uint64_t end) : LineSource(path) {
  next_read_ = begin;
  limit_ = end;
  ranged_ = true;
  started_ = begin > 0;
}

std::optional<std::uint64_t> LineSource::regular_file_size() const {
  if (!file_ || !file_->regular()) return std::nullopt;
  return file_->size();
}

LineSource::~LineSource() = default;

bool LineSource::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A line longer than the buffer: room for another block behind it.
  if (buffer_.size() - end_ < kBlockSize / 2) buffer_.resize(buffer_.size() + kBlockSize);
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, limit_ - next_read_));
  const posix::Result t =
      ranged_ ? posix::pread_full(fd_, buffer_.data() + end_, room, static_cast<std::int64_t>(next_read_))
              : posix::read_full(fd_, buffer_.data() + end_, room);
  if (!t.ok()) throw DataError("cannot read " + system_message(name_, t.error));
  end_ += t.bytes();
  next_read_ += t.bytes();
  if (t.bytes() == 0) at_end_ = true;
  // read_full stops short only at the end of the input, so the first block holds the whole
  // mark when there is one.
  if (!started_) {
    started_ = true;
    if (std::string_view(buffer_.data(), end_).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      begin_ = kByteOrderMark.size();
    }
  }
  return t.bytes() > 0;
}

void LineSource::fail(const std::string& problem) const {
  throw DataError(name_ + ":" + std::to_string(line_number_) + ": " + problem);
}

void LineSource::fail_column(std::string_view column, const std::string& problem) const {
  fail("column " + std::string(column) + ": " + problem);
}

std::string_view LineSource::head() {
  if (end_ == 0) fill();
  return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

bool LineSource::next(std::string_view& line) {
  std::size_t searched = begin_;
  while (true) {
    const void* nl = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (nl != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const std::size_t unread = end_ - begin_;
    if (!fill()) {
      if (end_ == begin_) return false;
      // The last line has no line end.
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      break;
    }
    searched = begin_ + unread;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_number_;
  return true;
}

}  // namespace linex::util
