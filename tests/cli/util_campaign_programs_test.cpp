// The programs a campaign starts and hands to the scheduler: which linex its runs start (and that
// the manifest records it), that a run ends with its process and takes what it left in its
// process group with it, and the names of the tasks' logs given to sbatch, which Slurm reads as
// patterns.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

std::string run_dir(const std::string& campaign, int k) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", k);
  return campaign + "/runs/" + name;
}

// list.bin: a line every 25 IWL from 399 to 403 nm, all selected.
void write_list(const RunDir& dir) {
  std::vector<PackedLine> lines;
  for (std::int32_t iwl = iwl_of(399.0); iwl < iwl_of(403.0); iwl += 25) lines.push_back(line_at(iwl));
  dir.write("list.bin", packed_list(lines));
}

std::vector<std::string> init_args(const std::string& campaign, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args{"campaign", "init", campaign, "--list", "list.bin", "--wlbeg", "400", "--wlend", "402",
                                "--step", "1", "--resolution", "500000"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

RunResult run_program(const RunDir& dir, const std::string& program, const std::vector<std::string>& args,
                      const std::string& path) {
  RunOptions o;
  o.program = program;
  o.args = args;
  o.env = {{"PATH", path}};
  return dir.run(o);
}

void copy_program(const RunDir& dir, const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, dir.file(to));
  dir.chmod(to, 0755);
}

// What stands where the old lookup went wrong: a linex-util copied to bin/ beside a checkout
// directory named linex, a program named linex that is not linex, a linex one level up; and what
// each copy of linex-util (or the one the build made) must find, by the PATH it is given.
TEST(UtilCampaignProgramsTest, TheDefaultLinexIsBesideOnTheBuildTreeOrOnPath) {
  RunDir dir;
  write_list(dir);
  for (const std::string d : {"bin", "other", "lib", "path", "empty", "lib/bin", "loud"}) {
    ASSERT_EQ(::mkdir(dir.file(d).c_str(), 0755), 0);
  }
  copy_program(dir, LINEX_UTIL_BINARY, "bin/linex-util");
  ASSERT_EQ(::mkdir(dir.file("bin/linex").c_str(), 0755), 0);  // a checkout, in ~/bin's place
  copy_program(dir, LINEX_UTIL_BINARY, "other/linex-util");
  dir.write_text("other/linex", "#!/bin/sh\necho 'not linex'\n");
  dir.chmod("other/linex", 0755);
  copy_program(dir, LINEX_UTIL_BINARY, "lib/bin/linex-util");
  copy_program(dir, LINEX_BINARY, "lib/linex");  // one level up is not beside
  copy_program(dir, LINEX_BINARY, "path/linex");
  copy_program(dir, LINEX_UTIL_BINARY, "empty/linex-util");
  copy_program(dir, LINEX_BINARY, "empty/linex");
  dir.write_text("loud/linex", "#!/bin/sh\nexec yes linex 1.1.0\n");  // answers without end
  dir.chmod("loud/linex", 0755);

  const std::string on_path = dir.file("path") + ":/usr/bin:/bin";
  const struct {
    std::string util, path;
    std::string linex;  // recorded in the manifest; "" when init refuses
  } cases[] = {
      {dir.file("bin/linex-util"), on_path, dir.file("path/linex")},
      {dir.file("other/linex-util"), on_path, dir.file("path/linex")},
      {dir.file("lib/bin/linex-util"), "/usr/bin:/bin", ""},
      {dir.file("empty/linex-util"), on_path, dir.file("empty/linex")},
      {LINEX_UTIL_BINARY, "/usr/bin:/bin", LINEX_BINARY},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.util);
    const std::string campaign = "c" + std::to_string(n++);
    const RunResult r = run_program(dir, c.util, init_args(campaign), c.path);
    if (c.linex.empty()) {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err.rfind("linex-util campaign: no linex to run: none beside " + c.util + " and none on PATH; ", 0),
                0u)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(text_of(dir.read(campaign + "/campaign.manifest")).find("\nlinex " + c.linex + "\n"), std::string::npos);
  }
  const RunResult refused =
      run_program(dir, dir.file("other/linex-util"), init_args("x"), dir.file("loud") + ":/usr/bin:/bin");
  EXPECT_NE(refused.err.find("; passed over " + dir.file("other/linex") +
                             " does not answer --version as linex does ('linex VERSION'); passed over " +
                             dir.file("loud/linex") +
                             " does not answer --version as linex does (it ran over 10 s or printed over 4096 "
                             "bytes); "),
            std::string::npos)
      << refused.err;

  // The runs start the linex the manifest records, whatever PATH holds then; one that no longer
  // answers as linex is refused before any run starts.
  RunResult r = run_program(dir, dir.file("other/linex-util"), {"campaign", "run", "c1", "-j", "2"}, "/usr/bin:/bin");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_GT(dir.read(run_dir("c1", 0) + "/fort.12").size(), 0u);
  dir.write_text("path/linex", "#!/bin/sh\necho 'linex 1.1.0'; echo extra\n");
  r = util(dir, {"campaign", "run", "c0"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("linex-util campaign: cannot run the campaign's linex: " + dir.file("path/linex") +
                            " does not answer --version as linex does",
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(dir.exists(run_dir("c0", 0) + "/campaign.outcome"));

  // A manifest from before campaigns kept their linex: the linex is found as at init.
  std::string manifest = text_of(dir.read("c4/campaign.manifest"));
  const std::size_t at = manifest.find("\nlinex ");
  manifest.erase(at + 1, manifest.find('\n', at + 1) - at);
  dir.write_text("c4/campaign.manifest", manifest);
  r = util(dir, {"campaign", "run", "c4"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_GT(dir.read(run_dir("c4", 1) + "/fort.12").size(), 0u);
}

// A run's command that leaves a background child behind ends when the command's process does:
// the child (which inherited the run's claim) is stopped, with SIGTERM, or SIGKILL after the grace
// when it ignores SIGTERM, before the outcome goes into place, so that status says at once what
// the command's exit said and init --force may go on. The child tells its id through a FIFO once
// it is ready, so that it is surely running when the command exits.
TEST(UtilCampaignProgramsTest, ARunEndsWithItsProcessAndStopsWhatItLeftInItsGroup) {
  const std::string child = "mkfifo ready; sh -c '%s echo $$ > ready; exec sleep 1000' & read id < ready; "
                            "echo $id > child.pid; ";
  const struct {
    std::string trap, end;
    std::string counts;
  } cases[] = {
      {"", std::string(LINEX_BINARY) + "; exit 1", "0 done, 2 failed, 0 running, 0 pending"},
      {"trap \"\" TERM;", "exit 0", "2 done, 0 failed, 0 running, 0 pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    RunDir dir;
    write_list(dir);
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, child.c_str(), c.trap.c_str());
    ASSERT_EQ(util(dir, init_args("c", {"--command", prefix + c.end})).exit_status, 0);
    RunResult r = util(dir, {"campaign", "run", "c", "-j", "2", "--stop-grace", "0.2"});
    EXPECT_EQ(r.exit_status, c.counts[0] == '0' ? 1 : 0) << r.err;
    for (int k = 0; k < 2; ++k) {
      const pid_t pid = std::stoi(text_of(dir.read(run_dir("c", k) + "/child.pid")));
      errno = 0;
      EXPECT_EQ(::kill(pid, 0), -1);
      EXPECT_EQ(errno, ESRCH);
    }
    r = util(dir, {"campaign", "status", "c"});
    EXPECT_NE(r.out.find(": 2 runs: " + c.counts + "\n"), std::string::npos) << r.out;
    r = util(dir, init_args("c", {"--command", prefix + c.end, "--force"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

// The tasks' logs are named for sbatch whole, as patterns in which every % of the campaign's name
// is written %%, whatever the name holds; a backslash, which turns Slurm's patterns off, is
// refused.
TEST(UtilCampaignProgramsTest, TheLogsNameGivenToSbatchHoldsTheCampaignsNameLiterally) {
  RunDir dir;
  write_list(dir);
  const struct {
    std::string campaign, output;  // the --output sbatch is given; "" when submit refuses
  } cases[] = {
      {"mix_50%u", "mix_50%%u"},
      {"plain%x%%", "plain%%x%%%%"},
      {"back\\slash", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.campaign);
    ASSERT_EQ(util(dir, init_args(c.campaign)).exit_status, 0);
    const RunResult r = util(dir, {"campaign", "submit", c.campaign, "--slurm", "--dry-run"});
    if (c.output.empty()) {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err.rfind("linex-util campaign: cannot submit the campaign: the directory name '" +
                                dir.file(c.campaign) + "' holds a backslash",
                            0),
                0u)
          << r.err;
      continue;
    }
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(" '--chdir=" + dir.file(c.campaign) + "/slurm/logs' '--output=" + dir.path() + "/" +
                         c.output + "/slurm/logs/%A_%a.log' "),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
}  // namespace linex::testing
