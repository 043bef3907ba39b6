#include "linex-util/readers/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "linex-util/common/errors.h"

namespace linex::util {

namespace {

// Compressed bytes held at a time: a few reads per megabyte of a file.
constexpr std::size_t kInputBlock = 64 * 1024;
// zlib's window bits for gzip members only (15, the largest window, plus 16).
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

bool starts_gzip(std::string_view head) { return head.size() >= 2 && head[0] == '\x1F' && head[1] == '\x8B'; }

struct GzipStream::State {
  std::string name;
  z_stream z{};
  std::vector<char> input;
  std::size_t begin = 0;  // first compressed byte not yet given to zlib
  std::size_t end = 0;    // one past the last compressed byte read
  bool input_ended = false;
  bool member_ended = false;  // between members: the next bytes must start another one
  bool finished = false;

  [[noreturn]] void fail(const std::string& problem) const { throw DataError(name + ": " + problem); }
};

GzipStream::GzipStream(std::string name, std::string_view first) : state_(std::make_unique<State>()) {
  state_->name = std::move(name);
  state_->input.resize(std::max(kInputBlock, first.size()));
  std::memcpy(state_->input.data(), first.data(), first.size());
  state_->end = first.size();
  if (inflateInit2(&state_->z, kGzipWindowBits) != Z_OK) state_->fail("cannot start decompressing gzip data");
}

GzipStream::~GzipStream() { inflateEnd(&state_->z); }

bool GzipStream::wants_input() const {
  const State& s = *state_;
  // Between members two bytes tell whether another one follows.
  const std::size_t need = s.member_ended ? 2 : 1;
  return !s.finished && !s.input_ended && s.end - s.begin < need;
}

char* GzipStream::input_space(std::size_t& room) {
  State& s = *state_;
  if (s.begin > 0) {
    std::memmove(s.input.data(), s.input.data() + s.begin, s.end - s.begin);
    s.end -= s.begin;
    s.begin = 0;
  }
  room = s.input.size() - s.end;
  return s.input.data() + s.end;
}

void GzipStream::input_added(std::size_t n) {
  State& s = *state_;
  if (n == 0) s.input_ended = true;
  s.end += n;
}

bool GzipStream::finished() const { return state_->finished; }

std::size_t GzipStream::decompress(char* out, std::size_t room) {
  State& s = *state_;
  if (s.finished || room == 0) return 0;
  if (s.member_ended) {
    const std::size_t left = s.end - s.begin;
    if (left == 0 && s.input_ended) {
      s.finished = true;
      return 0;
    }
    if (left < 2 && !s.input_ended) return 0;
    if (!starts_gzip(std::string_view(s.input.data() + s.begin, left))) {
      s.fail("bytes after the end of the gzip data that start no further gzip member (a damaged file?)");
    }
    if (inflateReset(&s.z) != Z_OK) s.fail("cannot start decompressing gzip data");
    s.member_ended = false;
  }
  if (s.begin == s.end) {
    if (s.input_ended) s.fail("the gzip data ends before its end: the file is cut short");
    return 0;
  }
  // zlib counts in unsigned int: a block and the room of one call stay far below its range.
  const auto in_size = static_cast<uInt>(std::min<std::size_t>(s.end - s.begin, UINT32_MAX));
  const auto out_size = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
  s.z.next_in = reinterpret_cast<Bytef*>(s.input.data() + s.begin);
  s.z.avail_in = in_size;
  s.z.next_out = reinterpret_cast<Bytef*>(out);
  s.z.avail_out = out_size;
  const int status = inflate(&s.z, Z_NO_FLUSH);
  s.begin += in_size - s.z.avail_in;
  const std::size_t produced = out_size - s.z.avail_out;
  switch (status) {
    case Z_OK:
    case Z_BUF_ERROR:  // no progress possible: more input (or room) is needed
      break;
    case Z_STREAM_END:
      s.member_ended = true;
      break;
    default:
      s.fail(std::string("corrupt gzip data (") + (s.z.msg != nullptr ? s.z.msg : "zlib error " + std::to_string(status)) +
             ")");
  }
  if (produced == 0 && status == Z_BUF_ERROR && s.input_ended && s.z.avail_in == 0) {
    s.fail("the gzip data ends before its end: the file is cut short");
  }
  return produced;
}

}  // namespace linex::util
