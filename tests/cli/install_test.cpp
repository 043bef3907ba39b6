// cmake --install puts both programs into PREFIX/bin, where they run on their own and show the
// project's version.
#include <gtest/gtest.h>

#include <string>

#include "format/version.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

TEST(InstallTest, BothProgramsIntoPrefixBin) {
  RunDir prefix;
  RunOptions install;
  install.program = LINEX_CMAKE_COMMAND;
  install.args = {"--install", LINEX_BUILD_DIR, "--prefix", prefix.path()};
  const RunResult installed = prefix.run(install);
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  EXPECT_TRUE(prefix.exists("share/doc/linex/README.md"));
  for (const std::string name : {"linex", "linex-util"}) {
    RunOptions o;
    o.program = prefix.file("bin/" + name);
    o.args = {"--version"};
    const RunResult r = prefix.run(o);
    EXPECT_EQ(r.exit_status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, name + " " + std::string(kProjectVersion) + "\n");
  }
}

}  // namespace
}  // namespace linex::testing
