// A campaign's run directory holding, in place of one of its files, a symbolic link to a file
// outside the campaign or a FIFO: `campaign run` writes nothing through the link (it refuses the
// run, or replaces a temporary it owns), and neither `run` nor `status` waits on the FIFO.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

const std::string kRun = "c/runs/000001/";

RunResult util_within(const RunDir& dir, std::vector<std::string> args) {
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = std::move(args);
  o.deadline_seconds = 60;
  return dir.run(o);
}

// Three 1-nm runs from 400 nm, each to be run by `exit 0`, the campaign's command.
void make_campaign(const RunDir& dir) {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(404.0); iwl += 25) lines.push_back(line_at(iwl));
  dir.write("list.bin", packed_list(lines));
  const RunResult r = util(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend", "403",
                                 "--step", "1", "--resolution", "500000", "--command", "exit 0"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

TEST(UtilCampaignPlantedTest, NothingIsWrittenThroughALink) {
  struct Case {
    const char* name;       // the run's file a link to "outside" takes the place of
    int exit_status;        // of `campaign run`
    std::string said;       // on standard output (the summary) or standard error, before the path
  };
  const std::string loop = ": Too many levels of symbolic links";
  const Case cases[] = {
      {"campaign.out", 1, "linex-util campaign: cannot write "},
      {"campaign.err", 1, "linex-util campaign: cannot write "},
      {"campaign.lock", 1, "linex-util campaign: cannot claim the run: "},
      {"fort.12", 1, "failed   000001  401..402 nm  not run: cannot open for writing "},
      {"fort.93", 1, "failed   000001  401..402 nm  not run: cannot open for writing "},
      {"campaign.outcome.tmp", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    dir.write_text("outside", "keep");
    ::unlink(dir.file(kRun + c.name).c_str());
    ASSERT_EQ(::symlink("../../../outside", dir.file(kRun + c.name).c_str()), 0);
    const RunResult r = util_within(dir, {"campaign", "run", "c", "--command", "exit 0"});
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    const std::string said = r.out + r.err;
    if (c.exit_status != 0) {
      EXPECT_NE(said.find(c.said + dir.file(kRun + c.name) + loop), std::string::npos) << said;
    } else {
      EXPECT_NE(r.out.find(": 3 runs: 3 done"), std::string::npos) << r.out;
    }
    EXPECT_EQ(text_of(dir.read("outside")), "keep");
  }
}

TEST(UtilCampaignPlantedTest, AFifoHoldsNothingUp) {
  RunDir dir;
  make_campaign(dir);
  ASSERT_EQ(::mkfifo(dir.file(kRun + "campaign.outcome").c_str(), 0600), 0);
  RunResult r = util_within(dir, {"campaign", "status", "c"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("\ndamaged  000001  401..402 nm  campaign.outcome is not a regular file; "), std::string::npos)
      << r.out;

  ::unlink(dir.file(kRun + "campaign.outcome").c_str());
  ::unlink(dir.file(kRun + "campaign.out").c_str());
  ASSERT_EQ(::mkfifo(dir.file(kRun + "campaign.out").c_str(), 0600), 0);
  r = util_within(dir, {"campaign", "run", "c", "--command", "exit 0"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find(dir.file(kRun + "campaign.out") + ": No such device or address"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace linex::testing
