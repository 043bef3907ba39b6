// linex-util init: the run header it writes, and its refusal to overwrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

// The header is the written form with RATIO = 1 + 1/R and RATIOLG = ln(1 + 1/R), byte for
// byte what the test support builds for the same values; the line files are empty; missing
// directories are created.
TEST(UtilInitTest, WritesTheHeaderAndEmptyLineFiles) {
  struct Case {
    std::vector<std::string> args;
    HeaderSpec header;
  };
  const Case cases[] = {
      {{"--wlbeg", "500", "--wlend", "520", "--resolution", "500000"},
       {0, 0, 500.0, 520.0, 500000.0, 2856}},
      {{"--vacuum", "--wlbeg=400.25", "--wlend=410.125", "--resolution=123456.7", "--nlines=42"},
       {42, 1, 400.25, 410.125, 123456.7, 2856}},
      {{"--wlbeg", "0.5", "--wlend", "1e4", "--resolution", "3", "--nlines", "2147483647"},
       {2147483647, 0, 0.5, 1e4, 3.0, 2856}},
  };
  for (const Case& c : cases) {
    RunDir dir;
    std::vector<std::string> args = {"init", "deep/er/run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = util(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.read("deep/er/run/fort.93") == framed(header_payload(c.header))) << c.args[1];
    EXPECT_TRUE(dir.exists("deep/er/run/fort.12"));
    EXPECT_TRUE(dir.exists("deep/er/run/fort.14"));
    EXPECT_TRUE(dir.read("deep/er/run/fort.12").empty());
    EXPECT_TRUE(dir.read("deep/er/run/fort.14").empty());
  }
}

// Any one of the three files existing stops init before it writes anything; --force replaces
// all three.
TEST(UtilInitTest, RefusesToOverwriteWithoutForce) {
  const std::vector<std::string> window = {"--wlbeg", "500", "--wlend", "520", "--resolution", "500000"};
  for (const std::string existing : {"fort.93", "fort.12", "fort.14"}) {
    SCOPED_TRACE(existing);
    RunDir dir;
    dir.write_text(existing, "keep me");
    std::vector<std::string> args = {"init", "."};
    args.insert(args.end(), window.begin(), window.end());
    RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "linex-util init: ./" + existing + " exists; use --force to overwrite it\n");
    EXPECT_EQ(text_of(dir.read(existing)), "keep me");
    for (const std::string other : {"fort.93", "fort.12", "fort.14"}) {
      if (other != existing) {
        EXPECT_FALSE(dir.exists(other)) << other;
      }
    }

    args.push_back("--force");
    r = util(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(dir.read("fort.93") == framed(header_payload({0, 0, 500.0, 520.0, 500000.0, 2856})));
    EXPECT_TRUE(dir.read("fort.12").empty());
    EXPECT_TRUE(dir.read("fort.14").empty());
  }
}

}  // namespace
}  // namespace linex::testing
