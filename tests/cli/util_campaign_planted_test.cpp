// A campaign holding, in place of one of its files or directories, a symbolic link to a file or
// directory outside the campaign, a FIFO or an endless device: the campaign writes nothing
// through the link (it refuses it, or replaces a file it writes beside and renames), never waits
// on the FIFO or reads the device without end, and takes no name that would end a line.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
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
      {"campaign.out", 1, "failed   000001  401..402 nm  not run: cannot write "},
      {"campaign.err", 1, "failed   000001  401..402 nm  not run: cannot write "},
      {"campaign.lock", 1, "failed   000001  401..402 nm  not run: cannot claim the run: "},
      {"fort.12", 1, "failed   000001  401..402 nm  not run: cannot open for writing "},
      {"fort.14", 1, "failed   000001  401..402 nm  not run: cannot open for writing "},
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
      EXPECT_NE(r.out.find(": 3 runs: 2 done, 1 failed"), std::string::npos) << "one bad run stops nothing";
      if (std::string(c.name).starts_with("fort.")) {  // the resume names whose file it would cut
        EXPECT_NE(said.find(dir.file(kRun + c.name) + " is a symbolic link to " + dir.file(kRun) +
                            "../../../outside, never cut or written through)"),
                  std::string::npos)
            << said;
      }
    } else {
      EXPECT_NE(r.out.find(": 3 runs: 3 done"), std::string::npos) << r.out;
    }
    EXPECT_EQ(text_of(dir.read("outside")), "keep");
  }
  // Laid out again (the campaign's own choice whether to keep or replace them): what the links
  // lead to is left alone.
  for (const char* name : {"campaign.manifest", "runs/000001/fort.12", "runs/000001/fort.14", "runs/000001/fort.93",
                           "runs/000001/campaign.lock"}) {
    SCOPED_TRACE(name);
    RunDir dir;
    make_campaign(dir);
    dir.write_text("outside", "keep");
    ::unlink(dir.file(std::string("c/") + name).c_str());
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file(std::string("c/") + name).c_str()), 0);
    const RunResult r = util_within(dir, {"campaign", "init", "c", "--list", "list.bin", "--wlbeg", "400", "--wlend",
                                          "403", "--step", "1", "--resolution", "500000", "--force"});
    EXPECT_EQ(r.signal, 0) << r.err;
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
  EXPECT_NE(r.out.find(dir.file(kRun + "campaign.out") + ": No such device or address"), std::string::npos) << r.out;
}

// A directory of the campaign that is a symbolic link to one outside: nothing is written there.
TEST(UtilCampaignPlantedTest, NoDirectoryLinkLeadsOutside) {
  struct Case {
    const char* planted;  // the directory, below c/, that becomes a link to "outside"
    std::vector<std::string> args;
    int exit_status;
    std::string said;  // on standard output or error
  };
  const std::string stand_ins = "PATH";
  const Case cases[] = {
      {"runs/000001", {"campaign", "run", "c", "--command", "exit 0"}, 1,
       "failed   000001  401..402 nm  not run: the run directory "},
      {"runs", {"campaign", "run", "c", "--command", "exit 0"}, 1, "linex-util campaign: cannot run the campaign: "},
      {"slurm", {"campaign", "submit", "c", "--slurm"}, 1, "linex-util campaign: cannot use "},
      {"slurm/logs", {"campaign", "submit", "c", "--slurm"}, 1, "linex-util campaign: cannot use "},
      // A submission's directory is made afresh: a link in the way is passed over.
      {"slurm/0001", {"campaign", "submit", "c", "--slurm"}, 0, "submitted job 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    RunDir dir;
    make_campaign(dir);
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    dir.write_text("bin/sbatch", "#!/bin/sh\necho 7\n");
    dir.chmod("bin/sbatch", 0755);
    ASSERT_EQ(::mkdir(dir.file("c/slurm").c_str(), 0755), 0);
    // "outside" holds what a run directory of another campaign, or a user's, holds.
    ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0755), 0);
    const Bytes header = dir.read("c/runs/000001/fort.93");
    dir.write("outside/fort.12", header);
    dir.write_text("outside/fort.14", "keep");
    const std::string planted = dir.file("c/" + std::string(c.planted));
    ASSERT_EQ(::rename(planted.c_str(), dir.file("moved").c_str()) == 0 || errno == ENOENT, true);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), planted.c_str()), 0);
    const auto before = directory_entries(dir.file("outside"));
    RunOptions o;
    o.program = LINEX_UTIL_BINARY;
    o.args = c.args;
    o.env = {{"PATH", dir.file("bin") + ":/usr/bin:/bin"}};
    o.deadline_seconds = 60;
    const RunResult r = dir.run(o);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    EXPECT_EQ(directory_entries(dir.file("outside")), before);
    EXPECT_EQ(text_of(dir.read("outside/fort.14")), "keep");
    EXPECT_TRUE(dir.read("outside/fort.12") == header);
  }
}

// FIFOs and endless devices in the run directory, planted or made by the run's own command:
// nothing waits on them or reads them without end, and no outcome says done over them.
TEST(UtilCampaignPlantedTest, NoFifoOrDeviceHoldsItUp) {
  struct Case {
    const char* name;
    std::function<void(const RunDir&)> plant;
    std::vector<std::string> args;  // after "campaign"
    std::string said;               // on standard output or error
    int exit_status;
  };
  const auto fifo = [](const char* name) {
    return [name](const RunDir& d) {
      ::unlink(d.file(kRun + name).c_str());
      ASSERT_EQ(::mkfifo(d.file(kRun + name).c_str(), 0600), 0);
    };
  };
  const auto zero = [](const char* name) {
    return [name](const RunDir& d) {
      ::unlink(d.file(kRun + name).c_str());
      ASSERT_EQ(::symlink("/dev/zero", d.file(kRun + name).c_str()), 0);
    };
  };
  const std::string in_run_1 = "[ \"$LINEX_CAMPAIGN_RUN\" != 000001 ] || ";
  const Case cases[] = {
      // A damaged run: status counts it, and run puts it back and runs it again.
      {"a FIFO as the outcome, for status", fifo("campaign.outcome"), {"status", "c"},
       "damaged  000001  401..402 nm  campaign.outcome is not a regular file", 1},
      {"a FIFO as the outcome, for run", fifo("campaign.outcome"), {"run", "c", "--command", "exit 0"},
       "run 000001: damaged: campaign.outcome is not a regular file; run again", 0},
      {"/dev/zero as the outcome", zero("campaign.outcome"), {"status", "c"},
       "damaged  000001  401..402 nm  campaign.outcome is not a regular file", 1},
      {"a FIFO as the standard output", fifo("campaign.out"), {"run", "c", "--command", "exit 0"},
       "c/runs/000001/campaign.out: No such device or address", 1},
      {"a FIFO as the claim", fifo("campaign.lock"), {"run", "c", "--command", "exit 0"},
       "c/runs/000001/campaign.lock is a pipe (FIFO), not a file", 1},
      {"fort.12 made a FIFO by the run", [](const RunDir&) {},
       {"run", "c", "--command-changed", "--command", in_run_1 + "{ rm fort.12 && mkfifo fort.12; }"},
       "c/runs/000001/fort.12: not a regular file", 1},
      {"fort.14 made a link to /dev/zero by the run", [](const RunDir&) {},
       {"run", "c", "--command-changed", "--command", in_run_1 + "{ rm fort.14 && ln -s /dev/zero fort.14; }"},
       "c/runs/000001/fort.14: Too many levels of symbolic links", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_campaign(dir);
    c.plant(dir);
    std::vector<std::string> args{"campaign"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = util_within(dir, args);
    EXPECT_EQ(r.signal, 0) << "held up";
    EXPECT_EQ(r.exit_status, c.exit_status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    struct stat outcome {};
    if (c.exit_status != 0 && ::lstat(dir.file(kRun + "campaign.outcome").c_str(), &outcome) == 0 && S_ISREG(outcome.st_mode)) {
      // An exit 0 over files that are not there comes with the error that makes it not done.
      const std::string text = text_of(dir.read(kRun + "campaign.outcome"));
      EXPECT_TRUE(text.find("end exit 0") == std::string::npos || text.find("\nerror ") != std::string::npos)
          << "done over files that are not there: " << text;
      EXPECT_NE(util_within(dir, {"campaign", "status", "c"}).out.find(": 3 runs: 2 done, 1 failed"), std::string::npos);
    }
  }
}

// A newline in a name would end a line of the manifest, or of a batch script, where the rest of
// the name becomes a command: refused before anything is written.
TEST(UtilCampaignPlantedTest, NoNameEndsALine) {
  RunDir dir;
  make_campaign(dir);
  dir.write("list\n.bin", dir.read("list.bin"));
  const std::vector<std::string> window = {"--wlbeg", "400", "--wlend", "402", "--step", "1", "--resolution", "1e5"};
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string rm = "d\nrm -rf x\n#SBATCH --wrap=x";
  const Case cases[] = {
      {{"init", rm, "--list", "list.bin"}, "cannot lay out a campaign: the directory name '" + dir.file("d") +
                                               "\\x0Arm -rf x\\x0A#SBATCH --wrap=x' holds a newline"},
      {{"init", "e", "--list", "list\n.bin"},
       "cannot lay out a campaign: the line list name '" + dir.file("list") + "\\x0A.bin' holds a newline"},
      // A campaign laid out before such names were refused, then renamed.
      {{"submit", rm, "--slurm", "--dry-run"}, "cannot submit the campaign: the directory name '"},
  };
  ASSERT_EQ(::rename(dir.file("c").c_str(), dir.file(rm).c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args{"campaign"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.args[0] == "init") args.insert(args.end(), window.begin(), window.end());
    const auto before = directory_entries(dir.path());
    const RunResult r = util_within(dir, args);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_EQ(r.err.rfind("linex-util campaign: " + c.said, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(directory_entries(dir.path()), before);
    EXPECT_EQ(directory_entries(dir.file(rm)), (std::vector<std::string>{"campaign.manifest", "runs"}));
  }
}

}  // namespace
}  // namespace linex::testing
