// Decompressing gzip data as it streams in (VALD sends its extracts gzip-compressed), with zlib:
// compressed bytes go in a block at a time, decompressed bytes come out, and nothing is written
// anywhere else. Several gzip members one after the other (as `cat a.gz b.gz` makes) read as
// their decompressed bytes one after the other.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace linex::util {

// Whether `head`, the first bytes of an input, start with the gzip magic bytes 1f 8b.
bool starts_gzip(std::string_view head);

class GzipStream {
 public:
  // `name` names the input in messages; `first` are its first compressed bytes (the gzip magic
  // among them), taken as if handed over through input_space().
  GzipStream(std::string name, std::string_view first);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Where more compressed bytes go, and how many fit; then input_added() with how many were put
  // there (0: the compressed input has ended). Only while wants_input().
  char* input_space(std::size_t& room);
  void input_added(std::size_t n);
  bool wants_input() const;

  // Decompresses into `out` (at most `room` bytes) and returns how many bytes it wrote: 0 when
  // it needs more input first (wants_input()), or at the end of the data (finished()).
  // DataError naming the input for corrupt data, for compressed input that ends inside a
  // member (a file cut short) and for bytes after the last member that are not another member.
  std::size_t decompress(char* out, std::size_t room);
  bool finished() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace linex::util
