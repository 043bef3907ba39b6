// linex's own arguments: --help and --version answer on standard output, anything else is a
// usage error; none of them opens a file, so typing them in a run directory changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/version.h"
#include "run/program_arguments.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

TEST(ProgramArgumentsTest, AnsweredWithoutTouchingTheRunDirectory) {
  const std::string usage(usage_text());
  const std::string version_line = "linex " + std::string(kProjectVersion) + "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version_line, ""},
      {{"--verbose"}, 2, "", "linex: unknown argument '--verbose'\n\n" + usage},
      {{"fort.11"}, 2, "", "linex: unknown argument 'fort.11'\n\n" + usage},
      {{""}, 2, "", "linex: unknown argument ''\n\n" + usage},
      {{"--help", "--version"}, 2, "", "linex: takes at most one argument, got 2\n\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    const auto before = dir.snapshot();
    RunOptions o;
    o.args = c.args;
    // A run would write its console lines into these files and create them.
    o.env = {{"FORT6", "summary.txt"}, {"FOR_PRINT", "trace.txt"}};
    const RunResult r = dir.run(o);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.snapshot(), before);
  }
}

}  // namespace
}  // namespace linex::testing
