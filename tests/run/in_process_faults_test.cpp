// Whole runs with the operating system misbehaving inside the process, where no outside trick
// reaches: transfers cut short, every call interrupted, a line file or the header that runs out
// of space at its n-th write, a line list that cannot be read. Whatever happens, the run keeps
// its guarantees: both line files end on whole records, the compact file holds as many records
// of the run as the full file or one more, the header keeps its old bytes unless the report says
// it is damaged, and the report names the error, the unit and the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/in_process_run.h"
#include "support/invariants.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// 2000 lines go out in four transfers to each line file: three of 564 records (as many full
// records as 128 KiB hold) and one of 308.
constexpr std::size_t kLines = 2000;

// A run directory whose line files already hold two records each, which NLINES counts and no
// failure may touch.
void prepare(const RunDir& dir) {
  HeaderSpec header_spec;
  header_spec.nlines = 2;
  dir.make_run(header_spec, selected_lines(kLines));
  dir.write("fort.12", filler_records(2, 32));
  dir.write("fort.14", filler_records(2, 224));
}

// What the program itself, in a process of its own, leaves in a prepared directory.
struct Reference {
  RunResult result;
  RunFiles files;
  std::vector<Bytes> compact;  // the records the run appends
  std::vector<Bytes> full;
};

Reference reference_run() {
  RunDir dir;
  prepare(dir);
  Reference ref;
  ref.result = dir.run();
  EXPECT_EQ(ref.result.exit_status, 0) << ref.result.err;
  ref.files = read_run_files(dir.path());
  ref.compact = records_of(ref.files.compact);
  ref.full = records_of(ref.files.full);
  ref.compact.erase(ref.compact.begin(), ref.compact.begin() + 2);
  ref.full.erase(ref.full.begin(), ref.full.begin() + 2);
  EXPECT_EQ(ref.compact.size(), kLines);
  EXPECT_EQ(ref.full.size(), kLines);
  return ref;
}

std::map<std::int32_t, std::string> unit_files(const RunDir& dir) {
  return {{11, dir.file("fort.11")}, {12, dir.file("fort.12")}, {14, dir.file("fort.14")}, {93, dir.file("fort.93")}};
}

// The records of `file` after its two old ones.
std::vector<Bytes> appended(const Bytes& file) {
  std::vector<Bytes> records = records_of(file);
  EXPECT_GE(records.size(), 2u);
  if (records.size() >= 2) records.erase(records.begin(), records.begin() + 2);
  return records;
}

std::vector<Bytes> first(const std::vector<Bytes>& records, std::size_t n) {
  return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(n, records.size()))};
}

TEST(InProcessFaults, ShortAndInterruptedCallsChangeNothing) {
  const Reference ref = reference_run();
  const struct {
    const char* what;
    std::size_t most_bytes;
    bool interrupted;
  } cases[] = {
      {"every transfer moves at most 7 bytes", 7, false},
      {"every transfer moves at most 4099 bytes", 4099, false},
      {"every call interrupted once", 0, true},
      {"every call interrupted, every transfer cut at 1000 bytes", 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    prepare(dir);
    const RunFiles before = read_run_files(dir.path());
    FaultPlan plan;
    plan.most_bytes_per_transfer = c.most_bytes;
    plan.interrupt_every_call = c.interrupted;
    const RunResult r = run_in_process(dir, plan).result;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ref.result.out);
    const RunFiles after = read_run_files(dir.path());
    EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}, unit_files(dir)), "");
    EXPECT_TRUE(after.compact == ref.files.compact);
    EXPECT_TRUE(after.full == ref.files.full);
    EXPECT_TRUE(after.header == ref.files.header);
  }
}

TEST(InProcessFaults, WritesThatRunOutOfSpace) {
  const Reference ref = reference_run();
  const struct {
    const char* what;
    const char* file;
    int nth;                  // the write of `file` that fails, counted from 1
    std::size_t bytes_first;  // bytes it moves before it stops (0: none)
    bool lasting;             // every later write of the file fails too
    bool interrupted;         // every call interrupted once as well
    int unit;
    std::size_t new12, new14;  // records of the run in each line file afterwards
    bool damaged;              // the report says the header is damaged
  } cases[] = {
      {"compact file, first write", "fort.12", 1, 0, false, false, 12, 0, 0, false},
      {"compact file, second write", "fort.12", 2, 0, false, false, 12, 564, 564, false},
      {"compact file, last write", "fort.12", 4, 0, false, false, 12, 1692, 1692, false},
      // 1001 bytes are 25 compact records and a part of the 26th.
      {"compact file, part-way through the second write", "fort.12", 2, 1001, true, false, 12, 589, 589, false},
      {"full file, first write", "fort.14", 1, 0, false, false, 14, 1, 0, false},
      {"full file, second write", "fort.14", 2, 0, false, false, 14, 565, 564, false},
      {"full file, second write, every call interrupted", "fort.14", 2, 0, false, true, 14, 565, 564, false},
      {"full file, last write", "fort.14", 4, 0, false, false, 14, 1693, 1692, false},
      // 1001 bytes are 4 full records and a part of the 5th.
      {"full file, part-way through the third write", "fort.14", 3, 1001, false, false, 14, 1133, 1132, false},
      {"header rewrite", "fort.93", 1, 0, false, false, 93, 2000, 2000, false},
      {"header rewrite, part-way", "fort.93", 1, 1001, false, true, 93, 2000, 2000, false},
      {"header rewrite, part-way, and the old bytes cannot be put back", "fort.93", 1, 1001, true, false, 93, 2000,
       2000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    prepare(dir);
    const RunFiles before = read_run_files(dir.path());
    FaultPlan plan;
    plan.interrupt_every_call = c.interrupted;
    plan.failure = {c.file, FaultPlan::Call::kWrite, c.nth, ENOSPC, c.bytes_first, c.lasting};
    const RunResult r = run_in_process(dir, plan).result;
    const std::string text = "error during write, unit " + std::to_string(c.unit) + ", file " + dir.file(c.file);
    if (c.damaged) {
      // The line that says so comes between the message and the traceback.
      const std::string start = report_start(38, text, std::strerror(ENOSPC)) + std::string(kDamagedFileLine);
      EXPECT_EQ(r.exit_status, 38);
      EXPECT_EQ(r.err.substr(0, start.size()), start);
    } else {
      EXPECT_TRUE(ended_with(r, 38, text, std::strerror(ENOSPC)));
    }
    const RunFiles after = read_run_files(dir.path());
    EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}, unit_files(dir)), "");
    EXPECT_EQ(appended(after.compact), first(ref.compact, c.new12));
    EXPECT_EQ(appended(after.full), first(ref.full, c.new14));
    if (!c.damaged) {
      EXPECT_TRUE(after.header == before.header);
    }
    // The summaries come once every line is out, right before the header is rewritten.
    if (c.unit == 93) {
      EXPECT_EQ(r.out, ref.result.out);
    } else {
      EXPECT_EQ(r.out.find("LINES WRITTEN"), std::string::npos) << r.out;
    }
  }
}

TEST(InProcessFaults, LineListThatCannotBeRead) {
  const Reference ref = reference_run();
  RunDir counted;
  prepare(counted);
  FaultPlan count_reads;
  count_reads.failure = {"fort.11", FaultPlan::Call::kRead};
  const InProcessRun clean = run_in_process(counted, count_reads);
  ASSERT_EQ(clean.result.exit_status, 0) << clean.result.err;
  const int reads = clean.planned_calls;  // the searches' single records, then the scan's blocks
  ASSERT_GT(reads, 4);

  const struct {
    const char* what;
    int nth;
    bool lasting;
    bool fails;
  } cases[] = {
      {"from the first read on (record 1)", 1, true, true},
      {"from the scan's last block on", reads, true, true},
      // The scan reads the record alone when a block fails, and goes on.
      {"the scan's last block once", reads, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    prepare(dir);
    const RunFiles before = read_run_files(dir.path());
    FaultPlan plan;
    plan.failure = {"fort.11", FaultPlan::Call::kRead, c.nth, EIO, 0, c.lasting};
    const RunResult r = run_in_process(dir, plan).result;
    const RunFiles after = read_run_files(dir.path());
    EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}, unit_files(dir)), "");
    if (!c.fails) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_TRUE(after.compact == ref.files.compact);
      EXPECT_TRUE(after.full == ref.files.full);
      EXPECT_TRUE(after.header == ref.files.header);
      continue;
    }
    EXPECT_TRUE(ended_with(r, 39, "error during read, unit 11, file " + dir.file("fort.11"), std::strerror(EIO)));
    // The lines converted before the failing read are all out, in pairs.
    const std::vector<Bytes> compact = appended(after.compact);
    EXPECT_EQ(compact, first(ref.compact, compact.size()));
    EXPECT_EQ(appended(after.full), first(ref.full, compact.size()));
    EXPECT_EQ(compact.empty(), c.nth == 1);
    EXPECT_LT(compact.size(), kLines);
    EXPECT_TRUE(after.header == before.header);
  }
}

}  // namespace
}  // namespace linex::testing
