// `campaign run` and `campaign status` called inside the test process, their runs imagined by
// FakeProcesses and their standard output captured: the share a command hands the pool, the
// summary and the failure it reports, and what a second run starts, with no program started.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "support/captured_stdout.h"
#include "support/fake_processes.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

using Behaviour = FakeProcesses::Behaviour;

struct Said {
  std::string out;
  std::string error;  // the DataError's message, or ""
};

// `linex-util campaign ARGS`, as main() calls it.
Said campaign(const std::vector<std::string>& args) {
  const CapturedStdout captured;
  Said said;
  try {
    util::kCampaignCommand.run(args);
  } catch (const util::DataError& e) {
    said.error = e.what();
  }
  said.out = captured.text();
  return said;
}

// Five 1-nm windows from 400 nm in dir/c.
std::string make_campaign(const RunDir& dir) {
  dir.write("list.bin", packed_list({line_at(iwl_of(400.5)), line_at(iwl_of(402.5))}));
  campaign({"init", dir.file("c"), "--list", dir.file("list.bin"), "--wlbeg", "400", "--wlend", "405", "--step", "1",
            "--resolution", "500000", "--command", LINEX_BINARY});
  return dir.file("c");
}

std::vector<std::string> runs_started(const FakeProcesses& fake) {
  std::vector<std::string> runs;
  for (const auto& s : fake.spawned()) runs.push_back(FakeProcesses::env_value(s, "LINEX_CAMPAIGN_RUN"));
  return runs;
}

// What `run` hands the pool: the share its options select, each run once.
TEST(CampaignCommandsInProcess, RunStartsExactlyTheShareItsOptionsSelect) {
  struct Case {
    const char* name;
    std::vector<std::string> options;  // after "run DIR"
    std::vector<std::string> started;
    std::string summary;
  };
  const Case cases[] = {
      {"every run", {"-j", "2"}, {"000000", "000001", "000002", "000003", "000004"}, ": 5 runs: 5 done, 0 failed"},
      {"task 0 of 2", {"--task", "0", "--tasks", "2"}, {"000000", "000001"}, ": 2 runs: 2 done, 0 failed"},
      {"task 1 of 2", {"--task", "1", "--tasks", "2"}, {"000002", "000003", "000004"}, ": 3 runs: 3 done, 0 failed"},
      {"the runs a file lists, in its order", {"--runs", "RUNS"}, {"000004", "000001"}, ": 2 runs: 2 done, 0 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    const std::string dir_c = make_campaign(dir);
    dir.write_text("runs", "000004\n000001\n");
    std::vector<std::string> args = {"run", dir_c};
    for (const std::string& o : c.options) args.push_back(o == "RUNS" ? dir.file("runs") : o);
    const FakeProcesses fake([](std::size_t) { return Behaviour{0, 0, false}; });
    const Said said = campaign(args);
    EXPECT_EQ(said.error, "");
    EXPECT_EQ(runs_started(fake), c.started);
    EXPECT_NE(said.out.find("campaign " + dir_c + c.summary + ", 0 done before, 0 running elsewhere; "),
              std::string::npos)
        << said.out;
  }
}

// A failed run: named in the summary, the command fails, `status` lists it, and the next `run`
// starts it alone.
TEST(CampaignCommandsInProcess, AFailedRunIsReportedListedAndAloneRunAgain) {
  RunDir dir;
  const std::string c = make_campaign(dir);
  {
    const FakeProcesses fake([](std::size_t n) { return Behaviour{n == 2 ? 13 : 0, 0, false}; });
    const Said said = campaign({"run", c, "-j", "2"});
    EXPECT_EQ(said.error, "1 run failed; 'linex-util campaign status " + c + "' lists them");
    EXPECT_NE(said.out.find(": 5 runs: 4 done, 1 failed, 0 done before, 0 running elsewhere; "), std::string::npos)
        << said.out;
    EXPECT_NE(said.out.find("\nfailed   000002  402..403 nm  exit 13"), std::string::npos) << said.out;
  }
  const Said status = campaign({"status", c});
  EXPECT_NE(status.out.find("campaign " + c + ": 5 runs: 4 done, 1 failed, 0 running, 0 pending\n"), std::string::npos)
      << status.out;
  const FakeProcesses fake([](std::size_t) { return Behaviour{0, 0, false}; });
  const Said again = campaign({"run", c, "-j", "2"});
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(runs_started(fake), std::vector<std::string>{"000002"});
  EXPECT_NE(again.out.find(": 5 runs: 1 done, 0 failed, 4 done before, 0 running elsewhere"), std::string::npos)
      << again.out;
}

}  // namespace
}  // namespace linex::testing
