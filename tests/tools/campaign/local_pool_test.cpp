// The local pool inside the test process, its runs imagined by FakeProcesses: what it starts,
// how many at once, what it records for each way a run ends, and what a stop does to the runs,
// in an order the test fixes rather than one a loaded machine happens to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/local_pool.h"
#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/commands/commands.h"
#include "support/captured_stdout.h"
#include "support/fake_processes.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

using util::Outcome;

constexpr std::size_t kRuns = 5;

// A campaign of five 1-nm windows from 400 nm in dir/c, laid out by `campaign init` with the
// linex of this build as its command (the fake processes start nothing, so none is looked up).
std::string make_campaign(const RunDir& dir) {
  dir.write("list.bin", packed_list({line_at(iwl_of(400.5)), line_at(iwl_of(402.5))}));
  const CapturedStdout quiet;  // what init says is not the question here
  util::kCampaignCommand.run({"init", dir.file("c"), "--list", dir.file("list.bin"), "--wlbeg", "400", "--wlend", "405",
                              "--step", "1", "--resolution", "500000", "--command", LINEX_BINARY});
  return dir.file("c");
}

// The outcome of run k, or nothing when none is in place.
std::optional<Outcome> outcome_of(const std::string& campaign, std::size_t k) {
  const std::string path = util::run_paths(campaign, k).outcome;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return util::parse_outcome(text, path);
}

util::PoolReport run_all(const std::string& campaign, unsigned jobs) {
  const util::Manifest m = util::read_manifest(campaign);
  util::PoolOptions o;
  o.jobs = jobs;
  o.argv = {"/bin/true"};  // never executed: FakeProcesses only notes it
  o.env = {"PATH=/usr/bin:/bin"};
  o.list_stamp = m.stamp;
  o.stop_grace = std::chrono::milliseconds(0);  // the grace is no clock here: what it ends matters
  std::vector<std::size_t> runs(kRuns);
  for (std::size_t k = 0; k < kRuns; ++k) runs[k] = k;
  return util::run_pool(campaign, m, runs, o);
}

using Behaviour = FakeProcesses::Behaviour;
const Behaviour kExits0{0, 0, false};
const Behaviour kRunsOn{std::nullopt, 0, false};

TEST(LocalPool, StartsEachRunOnceInOrderAtMostJobsAtATime) {
  for (const unsigned jobs : {1u, 2u, 7u}) {
    SCOPED_TRACE("-j " + std::to_string(jobs));
    RunDir dir;
    const std::string c = make_campaign(dir);
    FakeProcesses fake([](std::size_t) { return kExits0; });
    const util::PoolReport report = run_all(c, jobs);
    EXPECT_EQ(report.started, kRuns);
    EXPECT_EQ(report.done, kRuns);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(fake.most_at_once(), std::min<std::size_t>(jobs, kRuns));
    EXPECT_EQ(fake.unreaped(), 0u);
    // The pool stops what a run left in its group once the run's process ends; a run that left
    // nothing behind is reaped first, so no signal reaches it.
    EXPECT_TRUE(fake.reached().empty());
    ASSERT_EQ(fake.spawned().size(), kRuns);
    for (std::size_t k = 0; k < kRuns; ++k) {
      const FakeProcesses::Spawned& s = fake.spawned()[k];
      EXPECT_EQ(FakeProcesses::env_value(s, "LINEX_CAMPAIGN_RUN"), util::run_name(k));
      EXPECT_EQ(FakeProcesses::env_value(s, "PATH"), "/usr/bin:/bin");
      EXPECT_TRUE(s.own_group) << "a stop must reach every process of the run";
      EXPECT_EQ(s.argv, std::vector<std::string>{"/bin/true"});
      const std::optional<Outcome> o = outcome_of(c, k);
      ASSERT_TRUE(o) << k;
      EXPECT_TRUE(o->done());
    }
  }
}

// How a run ends, with no stop of the worker, and what its outcome then says.
TEST(LocalPool, RecordsHowEachRunEnded) {
  struct Case {
    const char* name;
    Behaviour run2;
    Outcome::End end;
    int code;
  };
  const Case cases[] = {
      {"exit 3", {3, 0, false}, Outcome::End::kExit, 3},
      {"exit 255", {255, 0, false}, Outcome::End::kExit, 255},
      {"killed by SIGKILL", {std::nullopt, SIGKILL, false}, Outcome::End::kSignal, SIGKILL},
      {"killed by SIGSEGV", {std::nullopt, SIGSEGV, false}, Outcome::End::kSignal, SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    const std::string campaign = make_campaign(dir);
    FakeProcesses fake([&c](std::size_t n) { return n == 2 ? c.run2 : kExits0; });
    const util::PoolReport report = run_all(campaign, 2);
    EXPECT_EQ(report.done, kRuns - 1);
    EXPECT_EQ(report.failed, 1u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].run, "000002");
    const std::optional<Outcome> o = outcome_of(campaign, 2);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->end, c.end);
    EXPECT_EQ(o->code, c.code);
    EXPECT_EQ(fake.unreaped(), 0u);
  }
}

// A stop of the worker while two runs run: no further run starts, each running run's process
// group gets SIGTERM (and SIGKILL when it lives on past the grace), and no run it ended keeps an
// outcome, also one that a stop signal ended just before the worker's own came.
TEST(LocalPool, AStopEndsTheRunningRunsAndTheyKeepNoOutcome) {
  struct Case {
    const char* name;
    Behaviour run0, run1;
    FakeProcesses::Stop stop;
    std::size_t started;  // a run that ended before the stop frees its place for the next
    bool killed;          // the runs get SIGKILL too
  };
  const Behaviour ignores_term{std::nullopt, 0, true};
  const Case cases[] = {
      {"SIGTERM while both run", kRunsOn, kRunsOn, {SIGTERM, 2, 0}, 2, false},
      {"SIGINT while both run", kRunsOn, kRunsOn, {SIGINT, 2, 0}, 2, false},
      {"SIGHUP, runs that ignore SIGTERM", ignores_term, ignores_term, {SIGHUP, 2, 0}, 2, true},
      {"run 0 ended by SIGTERM first", {std::nullopt, SIGTERM, false}, kRunsOn, {SIGTERM, 3, 1}, 3, false},
      {"run 0 exited 143 first, as a shell reports SIGTERM", {143, 0, false}, kRunsOn, {SIGTERM, 3, 1}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    const std::string campaign = make_campaign(dir);
    FakeProcesses fake([&c](std::size_t n) { return n == 0 ? c.run0 : c.run1; }, c.stop);
    const util::PoolReport report = run_all(campaign, 2);
    EXPECT_EQ(report.stop_signal, c.stop.signal);
    EXPECT_EQ(report.started, c.started);
    EXPECT_EQ(report.done + report.failed, 0u);
    EXPECT_EQ(fake.unreaped(), 0u);
    for (std::size_t k = 0; k < kRuns; ++k) EXPECT_FALSE(outcome_of(campaign, k)) << k;
    const auto sent = [&fake](pid_t to, int signal) {
      return std::count(fake.sent().begin(), fake.sent().end(), FakeProcesses::Sent{to, signal}) > 0;
    };
    const pid_t last = fake.spawned()[1].pid;
    EXPECT_TRUE(sent(-last, SIGTERM));
    EXPECT_EQ(sent(-last, SIGKILL), c.killed);
    for (const FakeProcesses::Sent& s : fake.sent()) EXPECT_LT(s.to, 0) << "a signal to one process, not its group";
  }
}

}  // namespace
}  // namespace linex::testing
