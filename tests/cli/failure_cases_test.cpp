// Runs that end in a failure report, through the real program in a temporary run directory: the
// exit status, the exact report lines, and which files a failed run may have touched.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/run_header.h"
#include "support/invariants.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

constexpr const char* kDataFiles[] = {"fort.11", "fort.12", "fort.14", "fort.93"};


Bytes le32(std::int32_t v) {
  Bytes b(4);
  store_i32(b.data(), v);
  return b;
}


// The first `n` records of `all`, after `before`.
std::vector<Bytes> records_after(std::vector<Bytes> before, const std::vector<Bytes>& all, std::size_t n) {
  n = std::min(n, all.size());
  before.insert(before.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  return before;
}

// The records a complete run of `lines` with empty line files appends: {fort.12, fort.14}.
std::pair<std::vector<Bytes>, std::vector<Bytes>> reference_records(const std::vector<PackedLine>& lines) {
  RunDir ref;
  ref.make_run(HeaderSpec{}, lines);
  const RunResult r = ref.run();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  auto records = std::make_pair(records_of(ref.read("fort.12")), records_of(ref.read("fort.14")));
  EXPECT_EQ(records.first.size(), lines.size() - 1);
  EXPECT_EQ(records.second.size(), lines.size() - 1);
  return records;
}

TEST(FailureCases, MissingFilesAreFoundInConnectOrder) {
  const struct {
    std::vector<std::string> present;
    std::string missing;
    int unit;
  } cases[] = {
      {{}, "fort.11", 11},
      {{"fort.11"}, "fort.12", 12},
      {{"fort.11", "fort.12"}, "fort.14", 14},
      {{"fort.11", "fort.12", "fort.14"}, "fort.93", 93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(2));
    for (const char* name : kDataFiles) {
      if (std::find(c.present.begin(), c.present.end(), name) == c.present.end()) {
        ASSERT_EQ(::unlink(dir.file(name).c_str()), 0);
      }
    }
    const auto before = dir.snapshot();
    const RunResult r = dir.run();
    EXPECT_TRUE(ended_with(r, 29, "file not found, unit " + std::to_string(c.unit) + ", file " + dir.file(c.missing),
                           "No such file or directory"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);  // nothing created, nothing written
  }
}

TEST(FailureCases, BadFileNames) {
  RunDir dir;
  dir.make_run(HeaderSpec{}, selected_lines(2));
  // A relative value that only the working directory in front pushes over the limit.
  const std::string relative_long(4096 - dir.path().size(), 'r');
  const struct {
    const char* var;
    std::string value;
    std::string full_name;
    std::string sys;
  } cases[] = {
      {"FORT11", dir.file("fort.93") + "/x", dir.file("fort.93") + "/x", "Not a directory"},
      {"FORT12", "/" + std::string(4999, 'a'), "/" + std::string(4999, 'a'), ""},
      {"FORT14", relative_long, dir.file(relative_long), ""},
      // At exactly 4096 bytes the name is tried, and the system rejects it.
      {"FORT12", "/" + std::string(4095, 'a'), "/" + std::string(4095, 'a'), "File name too long"},
  };
  const auto before = dir.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " of " + std::to_string(c.value.size()) + " bytes");
    ASSERT_EQ(c.full_name.size() > 4096, c.sys.empty());
    RunOptions options;
    options.env[c.var] = c.value;
    const RunResult r = dir.run(options);
    const std::string unit = std::string(c.var).substr(4);
    EXPECT_TRUE(ended_with(r, 43, "file name specification error, unit " + unit + ", file " + c.full_name, c.sys));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// Nothing ever writes to these pipes or connects to the socket: a connect that waited for a
// peer would hang.
TEST(FailureCases, FilesThatAreNotRegularFiles) {
  const struct {
    const char* var;
    bool socket;  // else a FIFO
    int error;
    std::string text;
    std::string sys;
  } cases[] = {
      {"FORT11", false, 51, "inconsistent file organization", ""},
      {"FORT11", true, 42, "no such device", "No such device or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + (c.socket ? " socket" : " FIFO"));
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    const std::string name = dir.file("special");
    if (c.socket) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(name.size(), sizeof addr.sun_path);
      std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
      ::close(fd);
    } else {
      ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    }
    const auto before = dir.snapshot();
    RunOptions options;
    options.env[c.var] = name;
    options.deadline_seconds = 20;
    const RunResult r = dir.run(options);
    EXPECT_TRUE(ended_with(r, c.error, c.text + ", unit " + std::string(c.var).substr(4) + ", file " + name, c.sys));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// A line file may be a pipe: it is not positioned, and its records stream to the reader.
TEST(FailureCases, LineFileThatIsAPipeStreamsToItsReader) {
  for (const char* var : {"FORT12", "FORT14"}) {
    SCOPED_TRACE(var);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    const std::string name = dir.file("stream");
    ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RunOptions options;
    options.env[var] = name;
    options.deadline_seconds = 20;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    Bytes streamed(8192);
    const ssize_t n = ::read(reader, streamed.data(), streamed.size());
    ::close(reader);
    const std::string other = std::string(var) == "FORT12" ? "fort.14" : "fort.12";
    const std::size_t record_bytes = std::string(var) == "FORT12" ? 40 : 232;
    const std::size_t lines = dir.read(other).size() / (record_bytes == 40 ? 232 : 40);
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(n, static_cast<ssize_t>(lines * record_bytes));
  }
}

TEST(FailureCases, LocksOnTheLineListHeldByAnotherProcess) {
  // The test process holds the lock; the program runs in a child, so the lock is another
  // process's. Only a write lock covering byte 1 conflicts with the program's shared lock.
  const struct {
    short type;
    off_t start;
    off_t len;  // 0: to the end of the file and beyond
    int error;
  } cases[] = {
      {F_WRLCK, 1, 1, 269},
      {F_WRLCK, 0, 0, 269},
      {F_RDLCK, 1, 1, 0},
      {F_WRLCK, 0, 1, 0},
      {F_WRLCK, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type == F_WRLCK ? "write" : "read") + " lock from " + std::to_string(c.start) +
                 " length " + std::to_string(c.len));
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    const auto before = dir.snapshot();
    const int fd = ::open(dir.file("fort.11").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.type;
    lock.l_whence = SEEK_SET;
    lock.l_start = c.start;
    lock.l_len = c.len;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    RunOptions options;
    options.deadline_seconds = 20;  // F_SETLK must not wait for the lock
    const RunResult r = dir.run(options);
    ::close(fd);  // releases the lock; nothing here opened fort.11 while it was held
    if (c.error == 0) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_TRUE(ended_with(r, 269,
                           "An other process has this file locked for shared/exclusive use, unit 11, file " +
                               dir.file("fort.11"),
                           "Resource temporarily unavailable"));
    EXPECT_EQ(r.exit_status, 13);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

TEST(FailureCases, EmptyLineListHasNoRecordOne) {
  RunDir dir;
  dir.make_run(HeaderSpec{}, {});
  const auto before = dir.snapshot();
  const RunResult r = dir.run();
  EXPECT_TRUE(ended_with(r, 36, "attempt to access non-existent record, unit 11, file " + dir.file("fort.11")));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.snapshot(), before);
}

TEST(FailureCases, RunHeaderThatCannotBeRead) {
  HeaderSpec written;
  written.payload_size = static_cast<std::int32_t>(RunHeader::kWrittenSize);
  const Bytes whole = framed(header_payload(written));
  const Bytes read_form = framed(header_payload(HeaderSpec{}));
  const struct {
    const char* what;
    Bytes file;
    int error;
  } cases[] = {
      {"empty file", {}, 24},
      {"half a length word", Bytes(2, 0), 24},
      {"length word only", le32(2856), 24},
      {"ends inside the payload", Bytes(whole.begin(), whole.begin() + 2000), 24},
      {"trailing length word missing", Bytes(read_form.begin(), read_form.end() - 4), 24},
      {"huge length word, small file", concat(le32(0x7FFFFFF0), Bytes(100, 0)), 24},
      {"huge length word, whole header after it", concat(le32(0x7FFFFFF0), Bytes(whole.begin() + 4, whole.end())), 24},
      {"sub-record whose continuation is missing", concat(le32(-2856), Bytes(whole.begin() + 4, whole.end())), 24},
      {"payload of 100 bytes", framed(Bytes(100, 0)), 67},
      {"payload one byte short", Bytes(framed([] { HeaderSpec s; s.payload_size = 2847; return header_payload(s); }())), 67},
      {"empty payload", framed({}), 67},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    dir.write("fort.93", c.file);
    const auto before = dir.snapshot();
    RunOptions options;
    options.deadline_seconds = 20;  // a claimed length is never read or allocated
    const RunResult r = dir.run(options);
    const std::string text = c.error == 24 ? "end-of-file during read" : "input statement requires too much data";
    EXPECT_TRUE(ended_with(r, c.error, text + ", unit 93, file " + dir.file("fort.93")));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// A file the unprivileged user may read but not write is connected read only: fine until the run
// writes to it, then error 47 without a system error line.
TEST(FailureCases, FilesWithoutWritePermission) {
  const auto lines = selected_lines(3);
  const auto [ref12, ref14] = reference_records(lines);
  const struct {
    const char* read_only;
    std::size_t selected;       // 0: the window lies below the list
    int unit;                   // 0: the run completes
    std::size_t new12, new14;   // records the run leaves appended
  } cases[] = {
      {"fort.12", 0, 0, 0, 0},
      {"fort.12", 3, 12, 0, 0},
      {"fort.14", 0, 0, 0, 0},
      {"fort.14", 3, 14, 1, 0},  // the compact record of the failing line is already out
      {"fort.93", 3, 93, 3, 3},  // the header write comes after every line
      {"fort.93", 0, 93, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.read_only) + " read only, lines selected: " + std::to_string(c.selected));
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.nlines = 2;  // counts the records of earlier runs
    dir.make_run(header_spec, c.selected > 0 ? lines : std::vector<PackedLine>{line_at(iwl_of(500.0))});
    dir.write("fort.12", filler_records(2, 32));
    dir.write("fort.14", filler_records(2, 224));
    for (const char* name : kDataFiles) dir.chmod(name, 0666);
    dir.chmod(c.read_only, 0444);
    const auto before = dir.snapshot();
    RunOptions options;
    options.unprivileged = true;
    const RunResult r = dir.run(options);
    if (c.unit == 0) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(ended_with(r, 47, "write to READONLY file, unit " + std::to_string(c.unit) + ", file " +
                                        dir.file(c.read_only)));
    }
    EXPECT_EQ(records_of(dir.read("fort.12")), records_after(records_of(before.at("fort.12")), ref12, c.new12));
    EXPECT_EQ(records_of(dir.read("fort.14")), records_after(records_of(before.at("fort.14")), ref14, c.new14));
    if (c.unit != 0) {
      EXPECT_EQ(dir.read("fort.93"), before.at("fort.93"));
    }
    if (c.unit == 93) {
      // Everything before the header write happened, summaries included.
      EXPECT_NE(r.out.find(std::to_string(2 + c.new12) + " LINES WRITTEN ON TAPE 12\n"), std::string::npos) << r.out;
    }
  }
}

TEST(FailureCases, FilesWithoutAnyPermission) {
  const struct {
    const char* var;        // nullptr: the default name
    const char* name;
    const char* locked;     // made inaccessible: the file, or a directory on its way
    int unit;
  } cases[] = {
      {nullptr, "fort.11", "fort.11", 11},
      {nullptr, "fort.12", "fort.12", 12},
      {nullptr, "fort.93", "fort.93", 93},
      {"FORT14", "sub/f14.bin", "sub", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    ::mkdir(dir.file("sub").c_str(), 0777);
    std::filesystem::rename(dir.file("fort.14"), dir.file("sub/f14.bin"));
    for (const char* name : {"fort.11", "fort.12", "sub/f14.bin", "fort.93"}) dir.chmod(name, 0666);
    dir.chmod(c.locked, c.locked == std::string("sub") ? 0666 : 0);
    const auto before = dir.snapshot();
    RunOptions options;
    options.env["FORT14"] = "sub/f14.bin";
    options.unprivileged = true;
    const RunResult r = dir.run(options);
    EXPECT_TRUE(ended_with(r, 9,
                           "permission to access file denied, unit " + std::to_string(c.unit) + ", file " + dir.file(c.name),
                           "Permission denied"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// A line file write that fails part-way leaves what an unbuffered run would have: whole records,
// the compact file one record ahead of the full file at most, the header untouched. Runs of 2000
// lines write their records in several transfers, so the failing write can come from inside the
// scan, after earlier transfers went through whole.
TEST(FailureCases, FailingLineFileWrites) {
  const struct {
    const char* what;
    std::size_t lines;  // lines the run converts
    std::map<std::string, std::string> env;
    std::optional<std::int64_t> file_size_limit;  // bytes
    Bytes fort12;                                 // fort.12 before the run
    int unit;
    std::string file;  // relative to the run directory, or absolute
    std::string sys;
    std::size_t new12, new14;
  } cases[] = {
      {"compact file on /dev/full", 100, {{"FORT12", "/dev/full"}}, {}, {}, 12, "/dev/full", "No space left on device", 0, 0},
      {"full file on /dev/full", 100, {{"FORT14", "/dev/full"}}, {}, {}, 14, "/dev/full", "No space left on device", 1, 0},
      // 43 full records fit in 10000 bytes; the 44th is cut off again.
      {"full file beyond the size limit", 100, {}, 10000, {}, 14, "fort.14", "File too large", 44, 43},
      // 880 bytes before the run; 3 compact records fill the limit exactly.
      {"compact file reaches the limit", 100, {}, 1000, filler_records(22, 32), 12, "fort.12", "File too large", 3, 3},
      {"compact file crosses the limit", 100, {}, 1010, filler_records(22, 32), 12, "fort.12", "File too large", 3, 3},
      // 862 full records fit in 200,000 bytes; 564 went out in the first transfer.
      {"full file reaches the size limit in the middle of the scan", 2000, {}, 200000, {}, 14, "fort.14",
       "File too large", 863, 862},
      // The compact file has the room of 4 records left, the full file plenty.
      {"compact file 4 records from the size limit", 2000, {}, 1000000, filler_records((1000000 - 4 * 40) / 40, 32),
       12, "fort.12", "File too large", 4, 4},
  };
  std::map<std::size_t, std::pair<std::vector<Bytes>, std::vector<Bytes>>> references;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!references.contains(c.lines)) references[c.lines] = reference_records(selected_lines(c.lines));
    const auto& [ref12, ref14] = references.at(c.lines);
    RunDir dir;
    HeaderSpec header_spec;
    header_spec.nlines = static_cast<std::int32_t>(c.fort12.size() / 40);  // counts the records of earlier runs
    dir.make_run(header_spec, selected_lines(c.lines));
    dir.write("fort.12", c.fort12);
    const auto before = dir.snapshot();
    const RunFiles files_before = read_run_files(dir.path());
    RunOptions options;
    options.env = c.env;
    options.file_size_limit = c.file_size_limit;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.signal, 0);
    const std::string full_name = c.file[0] == '/' ? c.file : dir.file(c.file);
    EXPECT_TRUE(ended_with(r, 38, "error during write, unit " + std::to_string(c.unit) + ", file " + full_name, c.sys));
    EXPECT_EQ(run_invariant_violations(files_before, read_run_files(dir.path()), {r.exit_status, r.signal, r.err},
                                       {{c.unit, full_name}}),
              "");
    if (!c.env.contains("FORT12")) {
      EXPECT_EQ(records_of(dir.read("fort.12")), records_after(records_of(before.at("fort.12")), ref12, c.new12));
    }
    if (!c.env.contains("FORT14")) {
      EXPECT_EQ(records_of(dir.read("fort.14")), records_after({}, ref14, c.new14));
    }
    EXPECT_EQ(dir.read("fort.93"), before.at("fort.93"));
    EXPECT_EQ(r.out.find("LINES WRITTEN"), std::string::npos) << r.out;
  }
}

// Under every limit on its address space from the least that the program starts in (answers
// --version) to one the run fits in, a run either completes or ends with error 41 and a clear
// report, leaving every file as it was; it never aborts. The limits are walked in small steps, so
// some of them leave the program just too little memory for its state.
TEST(FailureCases, OutOfMemoryIsReportedAndChangesNothing) {
  if (kAddressSanitizerBuild) GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit";
  RunDir dir;
  HeaderSpec header_spec;
  header_spec.nlines = 2;
  dir.make_run(header_spec, selected_lines(50));
  dir.write("fort.12", filler_records(2, 32));
  dir.write("fort.14", filler_records(2, 224));
  const auto before = dir.snapshot();
  constexpr std::int64_t kStep = 16 << 10;
  constexpr std::int64_t kMost = 256 << 20;
  std::int64_t limit = 1 << 20;
  for (;; limit += kStep) {
    ASSERT_LT(limit, kMost) << "the program does not start under any limit";
    RunOptions options;
    options.address_space_limit = limit;
    options.args = {"--version"};
    if (dir.run(options).exit_status == 0) break;
  }
  int reported = 0;
  for (; limit < kMost; limit += kStep) {
    SCOPED_TRACE("address space limit " + std::to_string(limit) + " bytes");
    RunOptions options;
    options.address_space_limit = limit;
    const RunResult r = dir.run(options);
    ASSERT_EQ(r.signal, 0) << r.err;
    if (r.exit_status == 0) break;
    ASSERT_EQ(r.exit_status, 41) << r.err;
    EXPECT_EQ(r.err.rfind("forrtl: severe (41): insufficient virtual memory\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.snapshot() == before);
    ++reported;
  }
  EXPECT_LT(limit, kMost) << "the run never completed";
  EXPECT_GT(reported, 0) << "no limit left the program too little memory for its state";
}

// The switches that shape the failure report, shown on a missing line list (error 29, which has a
// system error line).
TEST(FailureCases, ReportSwitches) {
  struct Shape {
    bool message = false;
    bool traceback = false;
  };
  const struct {
    std::map<std::string, std::string> env;
    Shape on_stderr;  // after the system error line, which is always there
    Shape in_fort0;
    Shape in_log;
  } cases[] = {
      {{}, {true, true}, {}, {}},
      {{{"FOR_DISABLE_STACK_TRACE", "yes"}}, {true, false}, {}, {}},
      {{{"FOR_DISABLE_STACK_TRACE", "no"}}, {true, true}, {}, {}},
      {{{"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1"}}, {}, {}, {}},
      {{{"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "0"}}, {true, true}, {}, {}},
      {{{"FOR_DIAGNOSTIC_LOG_FILE", "diag.log"}}, {true, true}, {}, {true, true}},
      {{{"FOR_DIAGNOSTIC_LOG_FILE", "diag.log"}, {"FOR_DISABLE_STACK_TRACE", "y"}}, {true, false}, {}, {true, false}},
      {{{"FOR_DIAGNOSTIC_LOG_FILE", "diag.log"}, {"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "T"}}, {}, {}, {true, true}},
      {{{"FORT0", "err.txt"}}, {}, {true, true}, {}},
      {{{"FORT0", "err.txt"}, {"FOR_DISABLE_STACK_TRACE", "1"}}, {}, {true, false}, {}},
      // A FORT0 file that cannot be opened leaves the report on standard error.
      {{{"FORT0", "nodir/err.txt"}}, {true, true}, {}, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
    SCOPED_TRACE(label);
    RunDir dir;
    // Both report files already hold a line: the report is appended after it.
    dir.write_text("err.txt", "old\n");
    dir.write_text("diag.log", "old\n");
    RunOptions options;
    options.env = c.env;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.exit_status, 29);
    const std::string message = report_start(29, "file not found, unit 11, file " + dir.file("fort.11"));
    const auto expect_shape = [&](const std::string& where, const std::string& text, const std::string& start,
                                  const Shape& shape) {
      SCOPED_TRACE(where);
      const std::string expected_start = start + (shape.message ? message : "");
      ASSERT_EQ(text.substr(0, expected_start.size()), expected_start);
      const std::string rest = text.substr(expected_start.size());
      if (shape.traceback) {
        EXPECT_EQ(rest.find('\n'), 79u) << rest;
        EXPECT_EQ(rest.substr(0, 5), "Image") << rest;
      } else {
        EXPECT_EQ(rest, "");
      }
    };
    expect_shape("stderr", r.err, "forrtl: No such file or directory\n", c.on_stderr);
    const auto text_of = [&](const char* name) {
      const Bytes b = dir.read(name);
      return std::string(b.begin(), b.end());
    };
    expect_shape("FORT0 file", text_of("err.txt"), "old\n", c.in_fort0);
    expect_shape("log file", text_of("diag.log"), "old\n", c.in_log);
  }
}

}  // namespace
}  // namespace linex::testing
