#include "linex-util/readers/line_source.h"

#include <algorithm>
#include <cstring>

#include "linex-util/common/content_look.h"
#include "linex-util/common/errors.h"
#include "linex-util/readers/gzip_stream.h"

namespace linex::util {

namespace {

// Large enough that reading costs a few system calls per megabyte, small enough to stay in the
// second-level cache while it is parsed.
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_control(unsigned char c) { return (c < 0x20 && (c < '\t' || c > '\r')) || c == 0x7F; }

// The buffer a small input of known size needs (its bytes and the read that finds its end), so
// that reading one costs no megabyte of memory; a block for the rest.
std::size_t first_buffer_size(std::optional<std::uint64_t> stored_size) {
  constexpr std::size_t kSmallest = 4096;
  if (!stored_size || *stored_size >= kBlockSize) return kBlockSize;
  return std::max(kSmallest, static_cast<std::size_t>(*stored_size) + 1);
}

}  // namespace

LineSource::LineSource(const std::string& path) {
  if (path == "-") {
    name_ = "standard input";
    file_.emplace(InputFile::StandardInput{});
    buffer_.resize(kBlockSize);
    return;
  }
  name_ = path;
  file_.emplace(path);
  buffer_.resize(first_buffer_size(file_->regular() ? std::optional<std::uint64_t>(file_->size()) : std::nullopt));
  // A pipe is read as it fills.
  if (!file_->regular()) file_->wait_for_data();
}

LineSource::LineSource(const std::string& path, std::uint64_t begin, std::uint64_t end) : LineSource(path) {
  next_read_ = begin;
  stored_read_ = begin;
  limit_ = end;
  ranged_ = true;
  started_ = begin > 0;
}

LineSource::LineSource(MemoryInput input)
    : name_(std::move(input.name)),
      memory_(input.bytes),
      from_memory_(true),
      buffer_(first_buffer_size(input.bytes.size())) {}

LineSource::~LineSource() = default;

std::optional<std::uint64_t> LineSource::regular_file_size() const {
  if (!file_ || !file_->regular() || gzip_) return std::nullopt;
  return file_->size();
}

std::size_t LineSource::read_stored(char* into, std::size_t room) {
  if (from_memory_) {
    const std::size_t n = std::min(room, memory_.size());
    std::memcpy(into, memory_.data(), n);
    memory_.remove_prefix(n);
    return n;
  }
  room = static_cast<std::size_t>(std::min<std::uint64_t>(room, limit_ - stored_read_));
  const std::size_t got = ranged_ ? file_->read_at(stored_read_, into, room) : file_->read(into, room);
  stored_read_ += got;
  return got;
}

std::size_t LineSource::produce(char* into, std::size_t room) {
  if (!gzip_) return read_stored(into, room);
  while (true) {
    if (gzip_->wants_input()) {
      std::size_t space = 0;
      char* at = gzip_->input_space(space);
      gzip_->input_added(read_stored(at, space));
    }
    const std::size_t n = gzip_->decompress(into, room);
    if (n > 0 || gzip_->finished()) return n;
  }
}

void LineSource::check_text(std::string_view block, std::uint64_t at) {
  // Eight bytes at a time: whether a word holds a byte below 9, one from 14 to 31, or DEL (the
  // "has less", "has between" and "has zero" tests on bytes); the byte itself only when there is
  // something to report.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const auto has_less = [&](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHigh; };
  const auto has_between = [&](std::uint64_t w, std::uint64_t m, std::uint64_t n) {
    return (kOnes * (127 + n) - (w & kLow7)) & ~w & ((w & kLow7) + kOnes * (127 - m)) & kHigh;
  };
  std::size_t i = 0;
  for (; i + 8 <= block.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, block.data() + i, 8);
    if ((has_less(w, 9) | has_between(w, 13, 32) | has_less(w ^ (kOnes * 0x7F), 1)) != 0) break;
  }
  const auto found =
      std::find_if(block.begin() + static_cast<std::ptrdiff_t>(i), block.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); });
  if (found == block.end()) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto c = static_cast<unsigned char>(*found);
  throw DataError(name_ + ": not a text line list: a control byte 0x" + kHex[c >> 4] + kHex[c & 0xF] +
                  " at offset " + std::to_string(at + static_cast<std::uint64_t>(found - block.begin())) +
                  " (binary data?)");
}

bool LineSource::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Less than half the buffer free (a long line, or more bytes than a small input said it had):
  // it grows by its size, at most a block at a time (kLongestLine bounds it).
  if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() + std::min(buffer_.size(), kBlockSize));
  char* const into = buffer_.data() + end_;
  const std::size_t room = buffer_.size() - end_;
  std::size_t n = 0;
  if (!started_) {
    // The first block tells gzip data, a byte-order mark and binary files apart; read_full stops
    // short only at the end of the input, so it holds their first bytes whole.
    started_ = true;
    n = read_stored(into, room);
    if (starts_gzip(std::string_view(into, n))) {
      gzip_ = std::make_unique<GzipStream>(name_, std::string_view(into, n));
      n = produce(into, room);
    }
    std::string_view content(into, n);
    if (const std::optional<std::string> look = foreign_content(content, regular_file_size())) {
      throw DataError(name_ + ": not a text line list: it looks like " + *look);
    }
    if (content.starts_with(kByteOrderMark)) begin_ = kByteOrderMark.size();
  } else {
    n = produce(into, room);
  }
  check_text(std::string_view(into, n), next_read_);
  end_ += n;
  next_read_ += n;
  if (n == 0) at_end_ = true;
  return n > 0;
}

void LineSource::fail(const std::string& problem) const {
  throw DataError(name_ + ":" + std::to_string(line_number_) + ": " + problem);
}

void LineSource::fail_column(std::string_view column, const std::string& problem) const {
  fail("column " + std::string(column) + ": " + problem);
}

void LineSource::fail_long_line() const {
  throw DataError(name_ + ":" + std::to_string(line_number_ + 1) + ": a line longer than " +
                  std::to_string(kLongestLine >> 20) + " MiB: not a line list");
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
      if (at - begin_ > kLongestLine) fail_long_line();
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const std::size_t unread = end_ - begin_;
    if (unread > kLongestLine) fail_long_line();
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
