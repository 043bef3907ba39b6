// linex-bench-floor: the cost of moving a run's bytes and nothing else, the yardstick for
// bench/run.sh.
//
//   linex-bench-floor LIST OFFSET LENGTH OUT_A BYTES_A [OUT_B BYTES_B] [--block BLOCK_BYTES]
//
// Reads LENGTH bytes of LIST from byte OFFSET, then writes BYTES_A bytes into OUT_A and BYTES_B
// into OUT_B (each created or emptied), both in transfers of BLOCK_BYTES (default 131072). The
// writes alternate between the two files so that each keeps pace with its share of the bytes,
// as a run's two line files grow side by side. The bytes written are a pattern derived from the
// bytes read, so neither half can be skipped.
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
  long long block_bytes = 131072;
  if (argc >= 3 && std::strcmp(argv[argc - 2], "--block") == 0) {
    block_bytes = std::atoll(argv[argc - 1]);
    argc -= 2;
  }
  if ((argc != 6 && argc != 8) || block_bytes < 1) {
    std::fprintf(stderr, "usage: linex-bench-floor LIST OFFSET LENGTH OUT_A BYTES_A [OUT_B BYTES_B] [--block N]\n");
    return 2;
  }
  const auto block_size = static_cast<std::size_t>(block_bytes);
  long long offset = std::atoll(argv[2]);
  long long length = std::atoll(argv[3]);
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

  struct Output {
    int fd = -1;
    long long total = 0;
    long long left = 0;
  };
  Output out[2];
  const int outputs = argc == 8 ? 2 : 1;
  for (int i = 0; i < outputs; ++i) {
    out[i].fd = ::open(argv[4 + 2 * i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out[i].fd < 0) die("open output");
    out[i].total = out[i].left = std::atoll(argv[5 + 2 * i]);
  }
  for (;;) {
    // The output furthest behind its share goes next.
    int next = -1;
    double behind = 2.0;
    for (int i = 0; i < outputs; ++i) {
      if (out[i].left <= 0) continue;
      const double done = 1.0 - static_cast<double>(out[i].left) / static_cast<double>(out[i].total);
      if (done < behind) {
        behind = done;
        next = i;
      }
    }
    if (next < 0) break;
    Output& o = out[next];
    const std::size_t want = o.left < block_bytes ? static_cast<std::size_t>(o.left) : block_size;
    const ssize_t put = ::write(o.fd, block.data(), want);
    if (put <= 0) die("write output");
    o.left -= put;
  }
  for (int i = 0; i < outputs; ++i) {
    if (::close(out[i].fd) != 0) die("close output");
  }
  return 0;
}
