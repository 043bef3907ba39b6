// linex-bench-floor: the cost of moving a run's bytes and nothing else, the yardstick for
// bench/run.sh.
//
//   linex-bench-floor LIST OFFSET LENGTH OUT OUT_BYTES [BLOCK_BYTES]
//
// Reads LENGTH bytes of LIST from byte OFFSET, then writes OUT_BYTES bytes into OUT (created or
// emptied), both in transfers of BLOCK_BYTES (default 131072), and closes OUT. The bytes written
// are a pattern derived from the bytes read, so neither half can be skipped.
//
// 128 KiB is linex's own cap on a line file write, and it is also the fastest transfer size
// measured on the benchmark machine: 1 MiB transfers took longer, as a 1 MiB buffer no longer
// stays in the processor's second-level cache while the kernel copies it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "linex-bench-floor: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: linex-bench-floor LIST OFFSET LENGTH OUT OUT_BYTES [BLOCK_BYTES]\n");
    return 2;
  }
  const long long block_bytes = argc == 7 ? std::atoll(argv[6]) : 131072;
  if (block_bytes < 1) return 2;
  const auto block_size = static_cast<std::size_t>(block_bytes);
  long long offset = std::atoll(argv[2]);
  long long length = std::atoll(argv[3]);
  long long out_bytes = std::atoll(argv[5]);
  std::vector<unsigned char> block(block_size);

  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0) die("open list");
  unsigned char sum = 0;
  while (length > 0) {
    const std::size_t want = length < block_bytes ? static_cast<std::size_t>(length) : block_size;
    const ssize_t got = ::pread(in, block.data(), want, static_cast<off_t>(offset));
    if (got < 0) die("read list");
    if (got == 0) break;
    sum = static_cast<unsigned char>(sum + block[static_cast<std::size_t>(got) - 1]);
    offset += got;
    length -= got;
  }
  ::close(in);

  std::memset(block.data(), sum, block.size());
  const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) die("open output");
  while (out_bytes > 0) {
    const std::size_t want = out_bytes < block_bytes ? static_cast<std::size_t>(out_bytes) : block_size;
    const ssize_t put = ::write(out, block.data(), want);
    if (put <= 0) die("write output");
    out_bytes -= put;
  }
  if (::close(out) != 0) die("close output");
  return 0;
}
