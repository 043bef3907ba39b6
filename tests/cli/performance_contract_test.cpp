// The contract that the program's batched transfers must keep, through the real program on runs
// long enough to need many transfers: every record is where an unbuffered run would put it, the
// line files are complete before the header is rewritten, a failed write leaves whole records in
// step, and console lines still go out one write each, in print order.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "format/value_tables.h"
#include "format/window.h"
#include "run/line_conversion.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

constexpr std::size_t kCompactBytes = CompactLine::kSize + 8;  // 40, framing included
constexpr std::size_t kFullBytes = FullLineArea::kSize + 8;    // 232

// A list for the default header window (400..410 nm): one unselected line below the window, then
// `count` lines inside it one IWL apart, every fifth one unselected, each with its own TABLOG
// indexes so that no two converted records are alike.
std::vector<PackedLine> long_list(std::size_t count) {
  std::vector<PackedLine> lines{line_at(iwl_of(300.0), 3510)};
  const std::int32_t first = iwl_of(401.0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::int32_t>(i);
    PackedLine l = line_at(first + k, i % 5 == 4 ? std::int16_t{3510} : std::int16_t{-3510});
    l.ixgf = static_cast<std::uint16_t>(12384 + k % 5000);
    l.ixen = static_cast<std::uint16_t>(16384 + (7 * k) % 5000);
    l.ixd1 = static_cast<std::uint16_t>(20384 + (3 * k) % 5000);
    lines.push_back(l);
  }
  return lines;
}

struct Records {
  std::vector<Bytes> compact;  // CLINE payloads
  std::vector<Bytes> full;     // LINDAT payloads
};

// The records a run with the default header appends for `lines`, converted here line by line,
// without the program's reading, scanning or batching.
Records converted(const std::vector<PackedLine>& lines) {
  const HeaderSpec header_spec;
  const double ratiolg = std::log(1.0 + 1.0 / header_spec.resolution);
  const Window window = compute_window(header_spec.wlbeg, header_spec.wlend, ratiolg);
  const ConversionConstants constants{window.igrid0, header_spec.ifvac, ratiolg};
  const Tablog tablog;
  FullLineArea area;
  area.prepare();
  Records r;
  for (const PackedLine& line : lines) {
    const std::int32_t ispx = species_index(line.ispc);
    if (ispx == 0 || line.iwl < window.iwllo || line.iwl > window.iwlhi) continue;
    CompactLine compact;
    FullLineArea::Line fields;
    convert_line(line, ispx, constants, tablog, compact, fields);
    area.set_line(fields);
    Bytes c(CompactLine::kSize);
    compact.encode(c.data());
    r.compact.push_back(c);
    r.full.emplace_back(area.bytes(), area.bytes() + FullLineArea::kSize);
  }
  return r;
}

std::vector<Bytes> first(const std::vector<Bytes>& records, std::size_t n) {
  return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n)};
}

// `n` framed records of `payload` bytes, each filled with its own byte value.
Bytes filler_records(std::size_t n, std::size_t payload) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) {
    const Bytes record = framed(Bytes(payload, static_cast<unsigned char>(0xA0 + i % 16)));
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// A run of the program whose standard output and standard error both go to one sequenced-packet
// socket, so every write(2) the program makes to them arrives as one message, in order.
struct PacketRun {
  int exit_status = -1;
  std::vector<std::string> messages;
};

PacketRun run_into_packets(const RunDir& dir, bool unprivileged = false) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    return {};
  }
  std::optional<RunDir> program_copy_dir;
  std::string program = LINEX_BINARY;
  const std::optional<uid_t> uid = unprivileged ? unprivileged_user() : std::nullopt;
  if (uid) program = program_for_other_users(program, program_copy_dir);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(sockets[0]);
    ::close(sockets[1]);
    return {};
  }
  if (pid == 0) {
    // A run that hangs ends with SIGALRM instead of stalling the suite.
    ::alarm(60);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
    ::dup2(sockets[1], 1);
    ::dup2(sockets[1], 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::signal(SIGPIPE, SIG_DFL);
    switch_user_in_child(uid);
    char path_var[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path_var, nullptr};
    char* argv[] = {program.data(), nullptr};
    ::execve(program.c_str(), argv, envp);
    ::_exit(254);
  }
  ::close(sockets[1]);
  PacketRun run;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::recv(sockets[0], buffer.data(), buffer.size(), MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    EXPECT_LE(static_cast<std::size_t>(n), buffer.size()) << "message cut short";
    run.messages.emplace_back(buffer.data(), std::min(static_cast<std::size_t>(n), buffer.size()));
  }
  ::close(sockets[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool is_one_line(const std::string& message) {
  return !message.empty() && message.find('\n') == message.size() - 1;
}

// Checks that `messages` start with the console lines of a complete scan, each its own write, in
// print order: the two trace lines of the record count, the search traces (channel -1), then the
// three summaries (unit 6). Returns how many messages that was.
std::size_t expect_console_lines(const std::vector<std::string>& messages, std::size_t converted) {
  std::size_t i = 0;
  auto next = [&]() -> std::string { return i < messages.size() ? messages[i++] : std::string(); };
  EXPECT_EQ(next().rfind(" FIRST LINE IS        1  IWL", 0), 0u);
  EXPECT_EQ(next().rfind(" LAST LINE IS ", 0), 0u);
  std::size_t traces = 0;
  while (i < messages.size() && messages[i].size() == 31 && is_one_line(messages[i]) &&
         messages[i].find("LINE") == std::string::npos) {
    ++traces;
    ++i;
  }
  EXPECT_GE(traces, 2u);
  EXPECT_TRUE(next().ends_with(" IS FIRST LINE\n"));
  EXPECT_TRUE(next().ends_with(" IS LAST LINE\n"));
  const std::string count = std::to_string(converted);
  EXPECT_EQ(next(), std::string(10 - count.size(), ' ') + count + " LINES WRITTEN ON TAPE 12\n");
  for (std::size_t k = 0; k < i; ++k) EXPECT_TRUE(is_one_line(messages[k])) << "write " << k << ": " << messages[k];
  return i;
}

// Many transfers in each direction: every record is the conversion of its line, in list order,
// none lost or repeated at a transfer boundary, and the console lines are single writes in
// order.
TEST(PerformanceContract, RecordsAcrossManyTransfersAreTheLinesConversionsInOrder) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{4000}}) {
    SCOPED_TRACE(count);
    const std::vector<PackedLine> lines = long_list(count);
    const Records expected = converted(lines);
    RunDir dir;
    dir.make_run(HeaderSpec{}, lines);
    const PacketRun run = run_into_packets(dir);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(expect_console_lines(run.messages, expected.compact.size()), run.messages.size());
    EXPECT_EQ(records_of(dir.read("fort.12")), expected.compact);
    EXPECT_EQ(records_of(dir.read("fort.14")), expected.full);
  }
}

// The header write fails (read only for an unprivileged user) after the scan of a long run: by
// then both line files hold every record, and every console line is out before the report.
TEST(PerformanceContract, LineFilesAreCompleteBeforeTheHeaderIsWritten) {
  const std::vector<PackedLine> lines = long_list(4000);
  const Records expected = converted(lines);
  RunDir dir;
  dir.make_run(HeaderSpec{}, lines);
  for (const char* name : {"fort.11", "fort.12", "fort.14"}) ::chmod(dir.file(name).c_str(), 0666);
  ::chmod(dir.file("fort.93").c_str(), 0444);
  const Bytes header = dir.read("fort.93");

  const PacketRun run = run_into_packets(dir, true);
  EXPECT_EQ(run.exit_status, 47);
  const std::size_t console = expect_console_lines(run.messages, expected.compact.size());
  ASSERT_LT(console, run.messages.size());
  EXPECT_EQ(run.messages[console].rfind(
                "forrtl: severe (47): write to READONLY file, unit 93, file " + dir.file("fort.93") + "\n", 0),
            0u);
  EXPECT_EQ(records_of(dir.read("fort.12")), expected.compact);
  EXPECT_EQ(records_of(dir.read("fort.14")), expected.full);
  EXPECT_EQ(dir.read("fort.93"), header);
}

// A write that fails in the middle of a long run, in a later transfer: the files hold what an
// unbuffered run (C1 L1 C2 L2 ...) would have left when its first write failed: whole records,
// the compact file as many records ahead as the full file or one more.
TEST(PerformanceContract, FailedWriteLeavesWholeRecordsInStep) {
  const std::vector<PackedLine> lines = long_list(4000);
  const Records expected = converted(lines);
  const struct {
    const char* what;
    std::int64_t limit;       // RLIMIT_FSIZE, bytes
    std::size_t prefilled12;  // compact records in fort.12 before the run
    int unit;                 // the unit whose write fails
    std::size_t new12, new14;
  } cases[] = {
      // 2155 full records fit in 500,000 bytes; the 2156th is cut off again.
      {"full record cut by the limit", 500000, 0, 14, 2156, 2155},
      // 1692 full records fill 392,544 bytes exactly: three whole 564-record transfers.
      {"full file full at a transfer boundary", 392544, 0, 14, 1693, 1692},
      // In the last, partial transfer (lines 2821..3200): 3017 full records fit in 700,000
      // bytes. The header, written only after this transfer, stays as it was.
      {"full record cut in the last transfer", 700000, 0, 14, 3018, 3017},
      // 280,000 bytes before the run: 500 compact records fill the limit exactly.
      {"compact file full", 300000, 7000, 12, 500, 500},
      // 279,960 bytes before the run: the 502nd compact record would cross the limit.
      {"compact record cut by the limit", 300010, 6999, 12, 501, 501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.nlines = static_cast<std::int32_t>(c.prefilled12);  // counts the records of earlier runs
    dir.make_run(header_spec, lines);
    const Bytes prefill = filler_records(c.prefilled12, CompactLine::kSize);
    dir.write("fort.12", prefill);
    const Bytes header = dir.read("fort.93");
    RunOptions options;
    options.file_size_limit = c.limit;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.exit_status, 38);
    EXPECT_EQ(r.err.find("forrtl: severe (38): error during write, unit " + std::to_string(c.unit) + ", file " +
                         dir.file(c.unit == 12 ? "fort.12" : "fort.14") + "\n"),
              r.err.find("forrtl: severe"))
        << r.err;
    EXPECT_EQ(r.out.find("LINES WRITTEN"), std::string::npos);

    const Bytes compact_file = dir.read("fort.12");
    const Bytes full_file = dir.read("fort.14");
    EXPECT_EQ(compact_file.size(), prefill.size() + c.new12 * kCompactBytes);
    EXPECT_EQ(full_file.size(), c.new14 * kFullBytes);
    ASSERT_GE(compact_file.size(), prefill.size());
    const auto appended = compact_file.begin() + static_cast<std::ptrdiff_t>(prefill.size());
    EXPECT_TRUE(std::equal(compact_file.begin(), appended, prefill.begin()));
    EXPECT_EQ(records_of(Bytes(appended, compact_file.end())), first(expected.compact, c.new12));
    EXPECT_EQ(records_of(full_file), first(expected.full, c.new14));
    EXPECT_EQ(dir.read("fort.93"), header);
  }
}

}  // namespace
}  // namespace linex::testing
