// The two console channels: trace lines (default output, unit -1, FOR_PRINT) and summary lines
// (unit 6, FORT6), where they go and how a failing channel ends the run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

bool is_summary_line(const std::string& line) {
  for (const char* tail : {" IS FIRST LINE", " IS LAST LINE", " LINES WRITTEN ON TAPE 12"}) {
    if (line.ends_with(tail)) return true;
  }
  return false;
}

// Standard output of a run that selects lines, split into its trace and summary lines.
struct ConsoleLines {
  std::string trace;
  std::string summary;
};

ConsoleLines split_console(const std::string& out) {
  ConsoleLines lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    (is_summary_line(line) ? lines.summary : lines.trace) += line + '\n';
    at = end + 1;
  }
  return lines;
}

TEST(ConsoleChannels, EnvironmentSendsEachChannelToItsOwnFile) {
  RunDir ref;
  ref.make_run(HeaderSpec{}, selected_lines(3));
  const RunResult plain = ref.run();
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const ConsoleLines expected = split_console(plain.out);
  ASSERT_EQ(std::count(expected.summary.begin(), expected.summary.end(), '\n'), 3);
  ASSERT_GE(std::count(expected.trace.begin(), expected.trace.end(), '\n'), 3);

  const std::string old_content(1000, 'x');
  const struct {
    std::map<std::string, std::string> env;
    std::string on_stdout;
    std::string in_summary_file;  // summary.txt
    std::string in_trace_file;    // trace.txt
    bool files_exist_before;
  } cases[] = {
      // An existing file is rewritten from its start and cut after the run's lines.
      {{{"FORT6", "summary.txt"}}, expected.trace, expected.summary, old_content, true},
      {{{"FORT6", " summary.txt "}}, expected.trace, expected.summary, "", false},
      {{{"FOR_PRINT", "trace.txt"}}, expected.summary, old_content, expected.trace, true},
      {{{"FORT6", "summary.txt"}, {"FOR_PRINT", "trace.txt"}}, "", expected.summary, expected.trace, false},
      // A device has no length to cut after the lines.
      {{{"FORT6", "/dev/null"}}, expected.trace, "", "", false},
      {{{"FOR_PRINT", "/dev/null"}}, expected.summary, "", "", false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.env) label += k + "=\"" + v + "\" ";
    SCOPED_TRACE(label);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    if (c.files_exist_before) {
      dir.write_text("summary.txt", old_content);
      dir.write_text("trace.txt", old_content);
    }
    RunOptions options;
    options.env = c.env;
    const RunResult r = dir.run(options);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.on_stdout);
    EXPECT_EQ(text_of(dir.read("summary.txt")), c.in_summary_file);
    EXPECT_EQ(text_of(dir.read("trace.txt")), c.in_trace_file);
    EXPECT_EQ(dir.read("fort.12"), ref.read("fort.12"));
  }
}

TEST(ConsoleChannels, ReadOnlyChannelFileIsError47) {
  const struct {
    const char* var;
    int unit;
  } cases[] = {{"FORT6", 6}, {"FOR_PRINT", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    RunDir dir;
    dir.make_run(HeaderSpec{}, selected_lines(3));
    dir.write_text("console.txt", "kept\n");
    for (const char* name : {"fort.11", "fort.12", "fort.14", "fort.93"}) dir.chmod(name, 0666);
    dir.chmod("console.txt", 0444);
    const auto before = dir.snapshot();
    RunOptions options;
    options.env[c.var] = "console.txt";
    options.unprivileged = true;
    const RunResult r = dir.run(options);
    EXPECT_TRUE(ended_with(r, 47, "write to READONLY file, unit " + std::to_string(c.unit) + ", file " +
                                      dir.file("console.txt")));
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// Standard output that cannot be written ends the run with 38 on the channel of the first line:
// the default output (-1) when the window selects lines, unit 6 when the window lies below the
// list. Never a signal, and no console line lands in a data file.
TEST(ConsoleChannels, FailingStandardOutput) {
  using Stdout = RunOptions::Stdout;
  const struct {
    Stdout mode;
    bool selecting;
    std::string sys;
  } cases[] = {
      {Stdout::kDevFull, true, "No space left on device"},
      {Stdout::kDevFull, false, "No space left on device"},
      {Stdout::kBrokenPipe, true, "Broken pipe"},
      {Stdout::kBrokenPipe, false, "Broken pipe"},
      {Stdout::kClosed, true, "Bad file descriptor"},
      {Stdout::kClosed, false, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.selecting ? " selecting" : " below the list"));
    RunDir dir;
    dir.make_run(HeaderSpec{}, c.selecting ? selected_lines(3) : std::vector<PackedLine>{line_at(iwl_of(500.0))});
    const auto before = dir.snapshot();
    RunOptions options;
    options.stdout_mode = c.mode;
    const RunResult r = dir.run(options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(ended_with(r, 38, std::string("error during write, unit ") + (c.selecting ? "-1" : "6") + ", file stdout",
                           c.sys));
    EXPECT_EQ(dir.snapshot(), before);
  }
}

}  // namespace
}  // namespace linex::testing
