// The campaign's own files: the manifest and the outcome read back what was written, and the
// Slurm array's split and script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/slurm_array.h"
#include "linex-util/common/errors.h"

namespace linex::util {
namespace {

// Fills structs by hand, turns them into text and compares what parsing gives back, or the text
// itself, with the values put in. The manifest and outcome tests then damage the text and expect a
// DataError, so a file cut short or edited cannot pass for a whole one. The array tests check
// plain results: the split of a task count, a limit found in configuration text, and the exact
// shell line of a script. No test uses another's data.
TEST(CampaignFiles, ManifestReadsBackExactly) {
  Manifest m;
  m.list = "/data/lists/vald 2024.bin";
  // The second number is above 2^53, so a detour through a double would lose its last digits.
  m.stamp = {123456789012ULL, 1765749672123456789LL};
  // 300.1 and 1/3 have no exact decimal form; the exact comparisons below hold only if enough
  // digits are written.
  m.windows = {{300.1, 300.2, 500000.0, false}, {1.0 / 3.0, 0.7, 123456.789, true}};
  m.list_sha256 = std::string(63, 'a') + "0";
  const Manifest back = parse_manifest(manifest_text(m), "m");
  EXPECT_EQ(back.list, m.list);
  EXPECT_EQ(back.stamp, m.stamp);
  EXPECT_EQ(back.list_sha256, m.list_sha256);
  // A digest that is not 64 lower-case hex digits is no manifest line; one without a digest was
  // written before manifests kept it.
  for (const std::string& bad : {std::string(63, 'a'), std::string(64, 'A'), std::string(65, 'a')}) {
    Manifest edited_m = m;
    edited_m.list_sha256 = bad;
    EXPECT_THROW(parse_manifest(manifest_text(edited_m), "m"), DataError) << bad;
  }
  m.list_sha256.reset();
  EXPECT_EQ(parse_manifest(manifest_text(m), "m").list_sha256, std::nullopt);
  ASSERT_EQ(back.windows.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(back.windows[k].wlbeg, m.windows[k].wlbeg);
    EXPECT_EQ(back.windows[k].wlend, m.windows[k].wlend);
    EXPECT_EQ(back.windows[k].resolution, m.windows[k].resolution);
    EXPECT_EQ(back.windows[k].vacuum, m.windows[k].vacuum);
  }
  std::string edited = manifest_text(m);
  // The replacement has the same length, so only the number is wrong: 000007 cannot be the second
  // of two runs.
  edited.replace(edited.find("000001"), 6, "000007");
  EXPECT_THROW(parse_manifest(edited, "m"), DataError);
  EXPECT_THROW(parse_manifest(manifest_text(m).substr(0, 60), "m"), DataError);
}

TEST(CampaignFiles, OutcomeReadsBack) {
  Outcome o;
  o.run = "000012";
  o.wlbeg = 500.25;
  o.wlend = 501.0;
  o.end = Outcome::End::kSignal;
  o.code = 9;
  o.wall_seconds = 1.25;
  o.lines = 197;
  o.compact = {7880, 0x5f0c13a2u};
  // This checksum starts with a zero digit, which must not change the value read back.
  o.full = {45704, 0x0d8e44f1u};
  o.error = "forrtl: severe (24): end-of-file during read, unit 12";
  o.header = FileSum{2864, 0x89b2ad67u};
  o.list_sha256 = std::string(64, 'e');
  const std::string text = outcome_text(o);
  EXPECT_NE(text.find("fort.12 7880 bytes crc32 5f0c13a2\n"), std::string::npos) << text;
  const Outcome back = parse_outcome(text, "o");
  EXPECT_EQ(back.run, o.run);
  EXPECT_EQ(back.end, o.end);
  EXPECT_EQ(back.code, 9);
  EXPECT_FALSE(back.done());
  EXPECT_EQ(back.end_text(), "signal 9");
  EXPECT_EQ(back.lines, 197);
  EXPECT_EQ(back.compact, o.compact);
  EXPECT_EQ(back.full, o.full);
  EXPECT_EQ(back.error, o.error);
  EXPECT_EQ(back.wlbeg, 500.25);
  EXPECT_EQ(back.header, o.header);
  EXPECT_EQ(back.list_sha256, o.list_sha256);
  // An outcome written before outcomes summed the header and named the list.
  std::string older = text;
  // Each erase runs from the newline before the key up to the next newline, which stays, so the
  // neighbouring lines do not merge.
  for (const char* key : {"\nfort.93 ", "\nlist_sha256 "}) {
    const std::size_t at = older.find(key);
    older.erase(at, older.find('\n', at + 1) - at);
  }
  const Outcome old = parse_outcome(older, "o");
  EXPECT_EQ(old.header, std::nullopt);
  EXPECT_EQ(old.list_sha256, "");
  // 20 characters are kept: 13 of newline, key and blank, and 7 of the digest, which is too short
  // even with an end line after it.
  EXPECT_THROW(parse_outcome(text.substr(0, text.find("\nlist_sha256 ") + 20) + "\nend exit 0\n", "o"), DataError);
  EXPECT_THROW(parse_outcome("linex-util campaign outcome 1\nrun 000001\n", "o"), DataError);
}

TEST(CampaignFiles, ArraysStayBelowTheSiteLimit) {
  // 2501 tasks at 1000 an array give two full arrays and one of 501, starting at tasks 0, 1000 and
  // 2000.
  const std::vector<ArrayPart> parts = split_into_arrays(2501, 1000);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].first_task, 0u);
  EXPECT_EQ(parts[0].tasks, 1000u);
  EXPECT_EQ(parts[2].first_task, 2000u);
  EXPECT_EQ(parts[2].tasks, 501u);
  EXPECT_EQ(split_into_arrays(5, 1001).size(), 1u);

  EXPECT_EQ(max_array_size_of("Configuration data as of ...\nMaxArraySize            = 1001\nMaxJobCount = 10000\n"),
            1001u);
  EXPECT_EQ(max_array_size_of("MaxJobCount = 10000\n"), std::nullopt);
}

TEST(CampaignFiles, ScriptQuotesWhatItPasses) {
  // Nothing can be escaped within single quotes, so the quoting closes, adds an escaped apostrophe
  // and opens again.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  ArrayScript s;
  s.util = "/opt/linex/bin/linex-util";
  s.dir = "/scratch/my campaign";
  s.runs_file = "/scratch/my campaign/slurm/0001/runs";
  s.tasks = 42;
  s.command = "linex && make-spectrum > 'flux.txt'";
  const std::string text = array_script_text(s);
  EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
  // Paths stand in single quotes and stay literal, while the Slurm variables stand in double
  // quotes and expand when the job runs. With $1 = 2000, array index 5 becomes task 2005.
  EXPECT_NE(text.find("exec '/opt/linex/bin/linex-util' campaign run '/scratch/my campaign' --runs "
                      "'/scratch/my campaign/slurm/0001/runs' \\\n  --task \"$((SLURM_ARRAY_TASK_ID + $1))\" "
                      "--tasks 42 -j \"${SLURM_CPUS_PER_TASK:-1}\" \\\n  --command 'linex && make-spectrum > '\\''flux.txt'\\''' --command-changed\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace linex::util
