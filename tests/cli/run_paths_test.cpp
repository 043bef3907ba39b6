// The three paths of a run, through the real program in a temporary run directory.
#include <gtest/gtest.h>

#include "format/byte_order.h"
#include "format/run_header.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

TEST(RunPaths, WindowBelowTheListPrintsOnlyTheSummariesAndRewritesTheHeader) {
  RunDir dir;
  HeaderSpec header_spec;
  // The line files end this test empty, so the 1000 in the summary can only come from the header's
  // count, with nothing added to it.
  header_spec.nlines = 1000;
  dir.make_run(header_spec, {line_at(iwl_of(500.0)), line_at(iwl_of(501.0))});
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "        -1 IS LAST LINE\n"
            "      1000 LINES WRITTEN ON TAPE 12\n");
  const Bytes header = dir.read("fort.93");
  // One record: 4-byte length word, 2856 bytes of payload, 4-byte length word.
  ASSERT_EQ(header.size(), 2864u);
  const Bytes expected_payload = header_payload(header_spec);
  // Starts past the leading length word and stops at the old payload's length, so bytes the
  // rewrite adds beyond it are not compared here.
  EXPECT_TRUE(std::equal(expected_payload.begin(), expected_payload.end(), header.begin() + 4));
  EXPECT_EQ(load_i32(header.data() + 4 + RunHeader::kNdelet), 0);
  EXPECT_EQ(load_i32(header.data() + 4 + RunHeader::kNeldlt), 0);
  EXPECT_TRUE(dir.read("fort.12").empty());
  EXPECT_TRUE(dir.read("fort.14").empty());
}

}  // namespace
}  // namespace linex::testing
