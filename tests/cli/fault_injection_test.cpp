// Runs of the real program on files that misbehave: a line list that cannot be read, one shared
// by two runs at once, one of 50 million records, one whose last record is cut short, a header
// and line files that cannot be positioned. Every run is checked for its exit status, its report
// and the state of each file afterwards. (Line files that stop taking data: FailureCases; calls
// that fail inside the process: tests/run/in_process_faults_test.cpp.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "run/line_conversion.h"
#include "support/invariants.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {


// `count` selected lines one IWL apart from 405 nm on, inside HeaderSpec's default window.
std::vector<PackedLine> window_lines(std::size_t count) {
  std::vector<PackedLine> lines;
  for (std::size_t i = 0; i < count; ++i) {
    lines.push_back(line_at(iwl_of(405.0) + static_cast<std::int32_t>(i)));
  }
  return lines;
}

TEST(FaultInjection, LineListThatCannotBeRead) {
  // A directory opens read only and takes the shared lock; the first read of record 1 fails.
  RunDir dir;
  dir.make_run({}, window_lines(3));
  ASSERT_EQ(::mkdir(dir.file("lists").c_str(), 0755), 0);
  const RunFiles before = read_run_files(dir.path());
  RunOptions options;
  options.env["FORT11"] = "lists";
  const RunResult r = dir.run(options);
  EXPECT_EQ(r.exit_status, 39);
  EXPECT_EQ(r.out, "");
  const auto failure = reported_failure(r.err);
  ASSERT_TRUE(failure) << r.err;
  EXPECT_EQ(failure->system_error, "Is a directory");
  EXPECT_EQ(failure->error, 39);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n', r.err.find('\n') + 1) + 1),
            "forrtl: Is a directory\n"
            "forrtl: severe (39): error during read, unit 11, file " + dir.file("lists") + "\n");
  const RunFiles after = read_run_files(dir.path());
  EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err},
                                     {{11, dir.file("lists")}}), "");
  EXPECT_EQ(after.compact, before.compact);
  EXPECT_EQ(after.full, before.full);
  EXPECT_EQ(after.header, before.header);
}

TEST(FaultInjection, HeaderThatCannotBePositionedEndsTheRunAtOnce) {
  // A FIFO as the header: with nobody writing it a read would wait forever; with a whole header
  // waiting in it the run would append its lines and only then fail to rewind it.
  for (const bool header_waiting : {false, true}) {
    SCOPED_TRACE(header_waiting ? "a whole header waiting in the FIFO" : "nobody writing the FIFO");
    RunDir dir;
    dir.make_run({}, window_lines(3));
    ASSERT_EQ(::mkfifo(dir.file("header").c_str(), 0666), 0);
    const int writer = ::open(dir.file("header").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    if (header_waiting) {
      const Bytes header = framed(header_payload({}));
      ASSERT_EQ(::write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    } else {
      ::close(writer);
    }
    const RunFiles before = read_run_files(dir.path());
    RunOptions options;
    options.env["FORT93"] = "header";
    options.deadline_seconds = 20;
    const RunResult r = dir.run(options);
    if (header_waiting) ::close(writer);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 51);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "forrtl: severe (51): inconsistent file organization, unit 93, file " + dir.file("header") + "\n");
    EXPECT_EQ(r.out, "");
    const RunFiles after = read_run_files(dir.path());
    EXPECT_EQ(after.compact, before.compact);
    EXPECT_EQ(after.full, before.full);
  }
}

TEST(FaultInjection, LineFileThatIsAPipeWithoutReaderEndsTheRunAtOnce) {
  // Nobody reads the FIFO: more records than it holds (64 KiB) would wait forever, fewer would
  // vanish. The run ends at connect, before anything is written.
  for (const char* var : {"FORT12", "FORT14"}) {
    SCOPED_TRACE(var);
    RunDir dir;
    dir.make_run({}, window_lines(3000));
    ASSERT_EQ(::mkfifo(dir.file("stream").c_str(), 0666), 0);
    const RunFiles before = read_run_files(dir.path());
    RunOptions options;
    options.env[var] = "stream";
    options.deadline_seconds = 20;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 42);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n', r.err.find('\n') + 1) + 1),
              "forrtl: No such device or address\nforrtl: severe (42): no such device, unit " +
                  std::string(var).substr(4) + ", file " + dir.file("stream") + "\n");
    EXPECT_EQ(r.out, "");
    const RunFiles after = read_run_files(dir.path());
    EXPECT_EQ(after.compact, before.compact);
    EXPECT_EQ(after.full, before.full);
    EXPECT_EQ(after.header, before.header);
  }
}

TEST(FaultInjection, TwoRunsReadTheSameLineListAtOnce) {
  // Big enough that the two scans overlap in time; both take the shared lock on the one file.
  // Record 1 lies below the window, which takes all the others (405 to 417 nm).
  std::vector<PackedLine> lines = window_lines(60000);
  lines.insert(lines.begin(), line_at(iwl_of(390.0)));
  RunDir shared;
  shared.write("lines", packed_list(lines));
  RunDir first;
  RunDir second;
  HeaderSpec header_spec;
  header_spec.nlines = 17;
  header_spec.wlend = 430.0;
  for (const RunDir* dir : {&first, &second}) dir->make_run(header_spec, {});
  RunOptions options;
  options.env["FORT11"] = shared.file("lines");
  auto a = std::async(std::launch::async, [&] { return first.run(options); });
  auto b = std::async(std::launch::async, [&] { return second.run(options); });
  const RunResult ra = a.get();
  const RunResult rb = b.get();
  for (const auto* r : {&ra, &rb}) {
    EXPECT_EQ(r->exit_status, 0) << r->err;
    EXPECT_EQ(r->err, "");
  }
  EXPECT_EQ(ra.out, rb.out);
  EXPECT_NE(ra.out.find("     60017 LINES WRITTEN ON TAPE 12\n"), std::string::npos) << ra.out;
  const RunFiles fa = read_run_files(first.path());
  const RunFiles fb = read_run_files(second.path());
  EXPECT_EQ(fa.compact.size(), 60000u * 40);
  EXPECT_EQ(fa.full.size(), 60000u * 232);
  EXPECT_TRUE(fa.compact == fb.compact);
  EXPECT_TRUE(fa.full == fb.full);
  EXPECT_TRUE(fa.header == fb.header);
  const RunFiles empty_before{{}, {}, framed(header_payload(header_spec))};
  EXPECT_EQ(run_invariant_violations(empty_before, fa, {ra.exit_status, ra.signal, ra.err}), "");
  // The list itself is only read.
  EXPECT_EQ(shared.read("lines"), packed_list(lines));
}

TEST(FaultInjection, IncompleteLastRecordConvertsWithZeros) {
  // The list ends `kept` bytes into its last record. The run must be the one over the same list
  // with the missing bytes present as zeros: same report, same line files, same header.
  PackedLine last = line_at(iwl_of(406.0));
  last.ixen = 0x4C18;
  last.ixgf = 0x3C19;
  last.ixd1 = 0x6134;
  last.ixd2 = 0x2890;
  last.ixd3 = 0x24A8;
  const struct {
    std::size_t kept;
    bool converted;  // ISPC survives the cut with its species
  } cases[] = {
      {4, false},   // ISPC reads 0: no species
      {5, false},   // ISPC's high byte lost: positive, not marked
      {6, true},    // every value index reads 0
      {9, true},    // IXGF keeps its low byte only
      {15, true},   // IXD3 keeps its low byte only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    Bytes whole = packed_list({line_at(iwl_of(405.0)), last});
    Bytes cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(16 - c.kept));
    std::fill(whole.end() - static_cast<std::ptrdiff_t>(16 - c.kept), whole.end(), 0);
    RunDir cut_dir;
    RunDir zero_dir;
    HeaderSpec header_spec;
    header_spec.wlbeg = 300.0;  // the whole list lies in the window
    for (const RunDir* dir : {&cut_dir, &zero_dir}) dir->make_run(header_spec, {});
    cut_dir.write("fort.11", cut);
    zero_dir.write("fort.11", whole);
    const RunFiles before = read_run_files(cut_dir.path());
    const RunResult rc = cut_dir.run();
    const RunResult rz = zero_dir.run();
    ASSERT_EQ(rc.exit_status, 0) << rc.err;
    EXPECT_EQ(rc.out, rz.out);
    const RunFiles fc = read_run_files(cut_dir.path());
    const RunFiles fz = read_run_files(zero_dir.path());
    EXPECT_EQ(run_invariant_violations(before, fc, {rc.exit_status, rc.signal, rc.err}), "");
    EXPECT_TRUE(fc.compact == fz.compact);
    EXPECT_TRUE(fc.full == fz.full);
    EXPECT_TRUE(fc.header == fz.header);
    EXPECT_EQ(fc.compact.size(), 40u * (c.converted ? 2 : 1));
  }
}

TEST(FaultInjection, FiftyMillionRecordsWithTheWindowNearTheStart) {
  // Twenty lines at negative IWLs (below 1 nm), then holes up to record 49,999,999 that read as
  // IWL 0: still sorted. The window takes the lines from -150000 to -130000; the search needs only
  // a few dozen reads of the 800 MB sparse file and ends on record 5 (-160000), which the scan
  // converts too (it has no lower bound), and record 9 (-120000) stops the scan.
  RunDir dir;
  std::vector<PackedLine> lines;
  for (int k = 0; k < 20; ++k) lines.push_back(line_at(-200000 + 10000 * k));
  HeaderSpec header_spec;
  header_spec.nlines = 100;
  header_spec.wlbeg = 1.0 + std::exp(-155000 * kWlstep);  // IWLLO -154999
  header_spec.wlend = std::exp(-125000 * kWlstep) - 1.0;   // IWLHI -124999
  dir.make_run(header_spec, lines);
  ASSERT_EQ(::truncate(dir.file("fort.11").c_str(), 16 * 49'999'999LL), 0);
  const RunFiles before = read_run_files(dir.path());
  RunOptions options;
  options.deadline_seconds = 60;
  const RunResult r = dir.run(options);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 78),
            " FIRST LINE IS        1  IWL   -200000\n"
            " LAST LINE IS  49999999  IWL         0\n");
  // Two trace lines, then one line per search read (26 of them, bisecting 1..49,999,999 down to
  // records 5 and 6), the closing search line and the three summaries.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 26 + 1 + 3) << r.out;
  const std::string tail = "         5 IS FIRST LINE\n"
                           "         8 IS LAST LINE\n"
                           "       104 LINES WRITTEN ON TAPE 12\n";
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail);
  const RunFiles after = read_run_files(dir.path());
  EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}), "");
  const auto full = records_of(after.full);
  ASSERT_EQ(full.size(), 4u);
  for (std::size_t i = 0; i < full.size(); ++i) {
    const std::int32_t iwl = -160000 + 10000 * static_cast<std::int32_t>(i);
    EXPECT_EQ(FullLineArea::decode(full[i].data()).wlvacd, std::exp(iwl * kWlstep)) << iwl;
  }
}

// In a sanitizer build the program is sanitized too: a report from it must fail the test that
// started it, whether it shows on standard error or only in the sanitizers' exit status.
TEST(FaultInjection, SanitizerReportOfTheProgramFailsTheTest) {
  RunDir dir;
  const struct {
    const char* script;
    const char* expected_failure;
  } cases[] = {
      {"echo 'x.cpp:1:2: runtime error: signed integer overflow' >&2", "sanitizer report from the child"},
      {"echo '==1==ERROR: AddressSanitizer: heap-buffer-overflow' >&2; exit 1", "sanitizer report from the child"},
      {"exit 86", "the sanitizers' exit status 86"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    RunOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", c.script};
    options.env["ASAN_OPTIONS"] = "exitcode=86";
    EXPECT_NONFATAL_FAILURE(dir.run(options), c.expected_failure);
  }
  RunOptions quiet;
  quiet.program = "/bin/sh";
  quiet.args = {"-c", "echo 'forrtl: severe (29): file not found' >&2; exit 29"};
  quiet.env["ASAN_OPTIONS"] = "exitcode=86";
  EXPECT_EQ(dir.run(quiet).exit_status, 29);
}

}  // namespace
}  // namespace linex::testing
