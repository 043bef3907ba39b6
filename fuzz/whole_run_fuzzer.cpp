// Fuzzes whole runs: each input becomes a run directory (line list, header, line files, and
// perhaps a file size limit), and linex::run() runs on it in a child process, set up as the
// program's main() sets up the process, so every run starts from a fresh process state. The
// children come from a small fork server started before libFuzzer grows (a fork costs in
// proportion to the memory of the process forked); each child hands its coverage counters back,
// and they are added to this process's, so libFuzzer sees what the run reached. After each run
// the guarantees of tests/support/invariants.h must hold; a broken one, a signal or a sanitizer
// report is a crash.
//
// Input: a flags byte, then the header, then the line list (all remaining bytes).
//  flags bit 0   1: the header is built from fields, 0: raw bytes
//  flags bit 1   the line files already hold a record each (refused unless NLINES counts it)
//  flags bits 2-3  file size limit: none, 3000, 100000 or 2000 bytes
//  built header  NLINES, IFVAC (int32), WLBEG, WLEND, RATIOLG (float64), a size code (uint16:
//                below 0x8000 the payload is 2848 + code % 16 bytes, else code - 0x8000 bytes)
//                and a split byte (nonzero: sub-records of 16 * split bytes); 35 bytes
//  raw header    a uint16 length, then that many bytes
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "format/byte_order.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "fuzz_support.h"
#include "run/driver.h"
#include "run/process_setup.h"
#include "support/invariants.h"

namespace {

using linex::testing::Bytes;

constexpr std::size_t kBuiltHeaderBytes = 35;
constexpr unsigned kRunSeconds = 10;
constexpr std::int64_t kFileSizeLimits[] = {0, 3000, 100000, 2000};

std::string g_dir;
// The inline 8-bit coverage counters of this executable (its section __sancov_cntrs). A child's
// counters are its own copy; it hands them back through g_shared: a flag byte, then the counters.
std::uint8_t* g_counters = nullptr;
std::size_t g_counter_bytes = 0;
unsigned char* g_shared = nullptr;
// Pipes to and from the fork server: a file size limit goes out, a wait status comes back.
int g_to_server = -1;
int g_from_server = -1;

[[noreturn]] void child_exit(int status) {
  std::memcpy(g_shared + 1, g_counters, g_counter_bytes);
  g_shared[0] = 1;
  ::_exit(status);
}

int note_load_bias(struct dl_phdr_info* info, std::size_t, void* bias) {
  *static_cast<ElfW(Addr)*>(bias) = info->dlpi_addr;
  return 1;  // the first object is the executable
}

// Finds the counters section in the executable's section headers. (Naming the linker's
// __start___sancov_cntrs symbol instead keeps libFuzzer from registering the counters at all.)
void find_counters() {
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(ElfW(Ehdr))) __builtin_trap();
  ElfW(Ehdr) eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  const auto section = [&](std::size_t i) {
    ElfW(Shdr) sh;
    std::memcpy(&sh, image.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  const ElfW(Shdr) names = section(eh.e_shstrndx);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const ElfW(Shdr) sh = section(i);
    if (std::strcmp(image.data() + names.sh_offset + sh.sh_name, "__sancov_cntrs") != 0) continue;
    ElfW(Addr) bias = 0;
    ::dl_iterate_phdr(note_load_bias, &bias);
    g_counters = reinterpret_cast<std::uint8_t*>(bias + sh.sh_addr);
    g_counter_bytes = sh.sh_size;
    return;
  }
  __builtin_trap();
}

struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  Bytes take(std::size_t n) {
    n = std::min(n, left);
    Bytes b(p, p + n);
    p += n;
    left -= n;
    return b;
  }
  Bytes take_padded(std::size_t n) {
    Bytes b = take(n);
    b.resize(n, 0);
    return b;
  }
};

Bytes framed_record(const Bytes& payload, std::int32_t lead, std::int32_t trail) {
  Bytes r(payload.size() + 8);
  linex::store_i32(r.data(), lead);
  std::copy(payload.begin(), payload.end(), r.begin() + 4);
  linex::store_i32(r.data() + 4 + payload.size(), trail);
  return r;
}

Bytes built_header(const Bytes& f) {
  const std::uint16_t code = linex::load_le16(f.data() + 32);
  const std::size_t size = code < 0x8000 ? 2848 + code % 16 : code - 0x8000u;
  Bytes payload(std::max<std::size_t>(size, linex::RunHeader::kReadSize), 0);
  const auto put = [&](std::size_t from, std::size_t n, std::size_t offset) {
    std::copy(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(from + n),
              payload.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  put(0, 4, linex::RunHeader::kNlines);
  put(4, 4, linex::RunHeader::kIfvac);
  put(8, 8, linex::RunHeader::kWlbeg);
  put(16, 8, linex::RunHeader::kWlend);
  put(24, 8, linex::RunHeader::kRatiolg);
  payload.resize(size);
  const std::size_t split = 16u * f[34];
  if (split == 0 || split >= payload.size()) {
    const auto n = static_cast<std::int32_t>(payload.size());
    return framed_record(payload, n, n);
  }
  Bytes file;
  for (std::size_t at = 0; at < payload.size(); at += split) {
    const std::size_t n = std::min(split, payload.size() - at);
    const bool last = at + n == payload.size();
    const auto len = static_cast<std::int32_t>(n);
    const Bytes piece(payload.begin() + static_cast<std::ptrdiff_t>(at),
                      payload.begin() + static_cast<std::ptrdiff_t>(at + n));
    const Bytes r = framed_record(piece, last ? len : -len, len);
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

void write_file(const std::string& name, const Bytes& bytes) {
  const int fd = ::open((g_dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) __builtin_trap();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    __builtin_trap();
  }
  ::close(fd);
}

std::string read_text(const std::string& name) {
  std::ifstream f(g_dir + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

[[noreturn]] void run_in_child(std::int64_t file_size_limit) {
  if (::chdir(g_dir.c_str()) != 0) ::_exit(250);
  const int out = ::open("/dev/null", O_WRONLY);
  const int err = ::open((g_dir + "/stderr").c_str(), O_WRONLY | O_TRUNC);
  if (out < 0 || err < 0) ::_exit(251);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  if (file_size_limit > 0) {
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(252);
  }
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(kRunSeconds);
  linex::prepare_process();
  child_exit(linex::run());
}

bool transfer(int fd, void* buf, std::size_t n, bool writing) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t done = writing ? ::write(fd, p, n) : ::read(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// The fork server: one child per request, starting with zeroed counters; ends when the fuzzer's
// end of the pipe closes.
[[noreturn]] void serve(int requests, int replies) {
  std::int64_t file_size_limit = 0;
  while (transfer(requests, &file_size_limit, sizeof file_size_limit, false)) {
    std::memset(g_counters, 0, g_counter_bytes);
    g_shared[0] = 0;
    const pid_t pid = ::fork();
    if (pid == 0) run_in_child(file_size_limit);
    int status = -1;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!transfer(replies, &status, sizeof status, true)) break;
  }
  ::_exit(0);
}

void start_fork_server() {
  int requests[2];
  int replies[2];
  if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) __builtin_trap();
  const pid_t pid = ::fork();
  if (pid < 0) __builtin_trap();
  if (pid == 0) {
    ::close(requests[1]);
    ::close(replies[0]);
    serve(requests[0], replies[1]);
  }
  ::close(requests[0]);
  ::close(replies[1]);
  g_to_server = requests[1];
  g_from_server = replies[0];
}

// Runs the prepared directory in a fresh child; returns its wait status.
int run_through_server(std::int64_t file_size_limit) {
  int status = 0;
  if (!transfer(g_to_server, &file_size_limit, sizeof file_size_limit, true) ||
      !transfer(g_from_server, &status, sizeof status, false)) {
    linex::fuzzing::violated("the fork server is gone");
  }
  if (g_shared[0] != 0) {
    for (std::size_t i = 0; i < g_counter_bytes; ++i) {
      const unsigned sum = unsigned{g_counters[i]} + g_shared[i + 1];
      g_counters[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/linex-fuzz-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
  });
  find_counters();
  void* shared = ::mmap(nullptr, g_counter_bytes + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) __builtin_trap();
  g_shared = static_cast<unsigned char*>(shared);
  // The run reads these; the fuzzer's own environment must not change how it reports.
  for (const char* name : {"FORT0", "FORT6", "FORT11", "FORT12", "FORT14", "FORT93", "FOR_PRINT",
                           "FOR_DIAGNOSTIC_LOG_FILE", "FOR_DISABLE_DIAGNOSTIC_DISPLAY"}) {
    ::unsetenv(name);
  }
  ::setenv("FOR_DISABLE_STACK_TRACE", "1", 1);
  start_fork_server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Reader in{data + 1, size - 1};
  const std::uint8_t flags = data[0];
  Bytes header;
  if ((flags & 1) != 0) {
    header = built_header(in.take_padded(kBuiltHeaderBytes));
  } else {
    const Bytes length = in.take_padded(2);
    header = in.take(linex::load_le16(length.data()));
  }
  const Bytes list = in.take(in.left);
  const bool old_records = (flags & 2) != 0;
  const std::int64_t file_size_limit = kFileSizeLimits[(flags >> 2) & 3];

  linex::testing::RunFiles before;
  before.header = header;
  if (old_records) {
    before.compact = framed_record(Bytes(32, 0xC1), 32, 32);
    before.full = framed_record(Bytes(224, 0xF1), 224, 224);
  }
  write_file("fort.11", list);
  write_file("fort.12", before.compact);
  write_file("fort.14", before.full);
  write_file("fort.93", before.header);
  write_file("stderr", {});

  const int status = run_through_server(file_size_limit);
  linex::testing::RunEnd end;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  end.err = read_text("stderr");
  const linex::testing::RunFiles after = linex::testing::read_run_files(g_dir);
  std::string broken = linex::testing::run_invariant_violations(
      before, after, end,
      {{11, g_dir + "/fort.11"}, {12, g_dir + "/fort.12"}, {14, g_dir + "/fort.14"}, {93, g_dir + "/fort.93"}});

  // The first failures follow from the files alone: an unreadable header, then old records that
  // NLINES does not count, then an empty list.
  const int header_error = linex::testing::read_header_items(header, linex::RunHeader::kReadSize).error;
  const bool uncounted =
      linex::testing::records_past_nlines(before.compact, linex::CompactLine::kSize, header) ||
      linex::testing::records_past_nlines(before.full, linex::FullLineArea::kSize, header);
  const int expected = header_error != 0 ? header_error : uncounted ? 32 : list.empty() ? 36 : -1;
  if (expected > 0 && end.exit_status != expected) {
    broken += "expected error " + std::to_string(expected) + ", got status " + std::to_string(end.exit_status) + "\n";
  }
  if (!broken.empty()) {
    std::fprintf(stderr, "%s--- the run's standard error:\n%s\n", broken.c_str(), end.err.c_str());
    linex::fuzzing::violated("run invariants");
  }
  return 0;
}
