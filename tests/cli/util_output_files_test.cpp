// The files linex-util writes appear whole or not at all, whatever ends the command: a stop
// signal or a lack of memory leaves no temporary file and the target as it was, and a file
// replaced keeps its permissions.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

// A CSV line list of `count` lines of neutral iron, 0.0001 nm apart from 400 nm on.
std::string csv_list(std::size_t count) {
  std::string csv = "wavelength_nm,species,loggf,elo_cm1\n";
  char line[64];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%.4f,26.00,-1.25,%zu.5\n", 400.0 + 0.0001 * static_cast<double>(i), i % 30000);
    csv += line;
  }
  return csv;
}

// The temporary files of the tool's output files (".NAME.tmp-PID-N") in `dir`.
std::vector<std::string> temporary_files(const RunDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

RunResult util_run(const RunDir& dir, const std::vector<std::string>& args, const RunOptions& base = {}) {
  RunOptions o = base;
  o.program = LINEX_UTIL_BINARY;
  o.args = args;
  o.deadline_seconds = 120;
  return dir.run(o);
}

// SIGTERM, SIGINT or SIGHUP while pack or plot writes its output (sent as soon as the temporary
// file appears): the temporary file is removed, the process ends by the signal, and the target
// is as it was, or, when the signal came after the rename, the complete new file.
TEST(UtilOutputFiles, AStopSignalLeavesNoTemporaryFile) {
  RunDir dir;
  dir.write_text("lines.csv", csv_list(300000));
  dir.make_run(HeaderSpec{}, selected_lines(20000));
  ASSERT_EQ(dir.run().exit_status, 0);
  struct Command {
    std::vector<std::string> args;  // writing into "OUT", which the test names
    std::string target;
  };
  const Command commands[] = {{{"pack", "lines.csv", "OUT", "--force"}, "list.11"}, {{"plot", "fort.14", "-o", "OUT"}, "plot.svg"}};
  int stopped = 0;
  for (const Command& c : commands) {
    const auto with_output = [&](const std::string& out) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args) a = a == "OUT" ? out : a;
      return args;
    };
    // Each its own: plot never draws over the packed list pack wrote.
    const std::string reference = "reference." + c.target;
    ASSERT_EQ(util_run(dir, with_output(reference)).exit_status, 0);
    const Bytes complete = dir.read(reference);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(c.args[0] + " stopped by signal " + std::to_string(signal));
      dir.write_text(c.target, "the file before");
      RunOptions o;
      o.send = {signal, 0};
      o.send_once_present = "." + c.target + ".tmp-";
      const RunResult r = util_run(dir, with_output(c.target), o);
      EXPECT_EQ(temporary_files(dir), std::vector<std::string>{});
      const Bytes now = dir.read(c.target);
      EXPECT_TRUE(now == complete || text_of(now) == "the file before");
      if (r.signal == 0) {  // it finished before the signal
        EXPECT_EQ(r.exit_status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.signal, signal);
      ++stopped;
    }
  }
  EXPECT_GT(stopped, 0) << "every command finished before its signal";
}

// A list kept private stays private when pack replaces it; a new file has the usual mode.
TEST(UtilOutputFiles, AReplacedFileKeepsItsMode) {
  RunDir dir;
  dir.write_text("lines.csv", csv_list(10));
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  const auto mode_of = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  for (const mode_t mode : {0600u, 0640u, 0444u}) {
    SCOPED_TRACE(mode);
    dir.write_text("list.11", "old");
    dir.chmod("list.11", mode);
    ASSERT_EQ(util_run(dir, {"pack", "lines.csv", "list.11", "--force"}).exit_status, 0);
    EXPECT_EQ(mode_of("list.11"), mode);
    EXPECT_EQ(dir.read("list.11").size(), 10u * 16u);
  }
  ASSERT_EQ(util_run(dir, {"pack", "lines.csv", "new.11"}).exit_status, 0);
  EXPECT_EQ(mode_of("new.11"), 0666 & ~umask_now);
}

// An output that is not a regular file is written to where it stands, as a stream, never
// replaced; a link to a regular file is refused, naming where it leads, even with --force (the
// file may be a campaign's list every run's fort.11 leads to), as is a link that leads nowhere.
// The summary keeps out of an output on standard output.
TEST(UtilOutputFiles, OutputsThatAreNotFilesAreWrittenAsStreams) {
  RunDir dir;
  dir.write_text("lines.csv", csv_list(10));
  dir.make_run(HeaderSpec{}, selected_lines(50));
  ASSERT_EQ(dir.run().exit_status, 0);
  ASSERT_EQ(util_run(dir, {"pack", "lines.csv", "expected.11"}).exit_status, 0);
  const Bytes list = dir.read("expected.11");
  ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  const auto link_of = [&](const std::string& name) {
    char target[256] = {};
    return ::readlink(dir.file(name).c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;  // writing into "out", which the case lays out
    std::string link;               // what "out" is a link to, "" for none
    int exit_status;
    std::string out_starts;         // standard output (the stream) starts with this
    std::string err_has;            // standard error holds this
  };
  const std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ";
  const std::string wrote = "packed 10 lines (10 selected for conversion) into out: ";
  // Where the link leads, as a path from the working directory the user can give instead.
  const std::string list_path = "./elsewhere/list.11";
  const std::string plot_path = "./elsewhere/../elsewhere/plot.svg";
  const Case cases[] = {
      {"pack into standard output's pipe", {"pack", "lines.csv", "out"}, "/proc/self/fd/1", 0,
       text_of(Bytes(list.begin(), list.begin() + 16)), wrote},
      {"plot into standard output's pipe", {"plot", "fort.14", "-o", "out"}, "/proc/self/fd/1", 0, svg,
       "wrote out: 50 lines, run window marked"},
      {"pack into /dev/null", {"pack", "lines.csv", "out"}, "/dev/null", 0, "", ""},
      {"pack through a link to a list", {"pack", "lines.csv", "out", "--force"}, "elsewhere/list.11", 2, "",
       "linex-util pack: the output out is a symbolic link to " + list_path +
           ": pack never writes through a link; name " + list_path + " itself to replace it"},
      {"plot through a relative link", {"plot", "fort.14", "-o", "out"}, "elsewhere/../elsewhere/plot.svg", 2, "",
       "linex-util plot: the output out is a symbolic link to " + plot_path +
           ": plot never writes through a link; name " + plot_path + " itself to replace it"},
      {"pack through a link that leads nowhere", {"pack", "lines.csv", "out"}, "elsewhere/none.11", 2, "",
       "linex-util pack: the output out is a symbolic link that leads nowhere: name a file"},
      {"plot through a link that leads nowhere", {"plot", "fort.14", "-o", "out"}, "elsewhere/none.svg", 1, "",
       "linex-util plot: cannot write out: a symbolic link that leads nowhere; name the file itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("elsewhere/list.11", list);
    dir.chmod("elsewhere/list.11", 0640);
    dir.write_text("elsewhere/plot.svg", "an old plot");
    ::unlink(dir.file("elsewhere/none.11").c_str());
    ::unlink(dir.file("elsewhere/none.svg").c_str());
    ::unlink(dir.file("out").c_str());
    ASSERT_EQ(::symlink(c.link.c_str(), dir.file("out").c_str()), 0);
    const RunResult r = util_run(dir, c.args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out.substr(0, 200);
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(link_of("out"), c.link);
    EXPECT_FALSE(dir.exists("elsewhere/none.11") || dir.exists("elsewhere/none.svg"));
    EXPECT_TRUE(dir.read("elsewhere/list.11") == list);
    EXPECT_EQ(text_of(dir.read("elsewhere/plot.svg")), "an old plot");
    EXPECT_EQ(temporary_files(dir), std::vector<std::string>{});
    if (c.link == "/proc/self/fd/1") {
      if (c.args[0] == "pack") {
        EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == list);
      } else {
        EXPECT_EQ(r.out.substr(r.out.size() - 7), "</svg>\n");
      }
    }
  }
  struct stat null {};
  ASSERT_EQ(::lstat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  // A FIFO with a reader: written to in place, as a stream.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::string(LINEX_UTIL_BINARY) + " pack lines.csv fifo >/dev/null & cat fifo; wait $!"};
  o.deadline_seconds = 60;
  const RunResult r = dir.run(o);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == list);
  struct stat fifo {};
  ASSERT_EQ(::lstat(dir.file("fifo").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
}

// Under every limit on its address space from the least that the tool starts in to one that pack
// fits in, pack completes or says it ran out of memory, leaving no temporary file and its target
// as it was; it never aborts.
TEST(UtilOutputFiles, OutOfMemoryIsAClearMessage) {
  if (kAddressSanitizerBuild) GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit";
  RunDir dir;
  dir.write_text("lines.csv", csv_list(200000));
  constexpr std::int64_t kStep = 1 << 20;
  constexpr std::int64_t kMost = 1024ll << 20;
  std::int64_t limit = 1 << 20;
  for (;; limit += kStep) {
    ASSERT_LT(limit, kMost) << "the tool does not start under any limit";
    RunOptions o;
    o.address_space_limit = limit;
    if (util_run(dir, {"--version"}, o).exit_status == 0) break;
  }
  int reported = 0;
  for (; limit < kMost; limit += kStep) {
    SCOPED_TRACE("address space limit " + std::to_string(limit) + " bytes");
    dir.write_text("list.11", "the file before");
    RunOptions o;
    o.address_space_limit = limit;
    const RunResult r = util_run(dir, {"pack", "lines.csv", "list.11", "--force"}, o);
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(temporary_files(dir), std::vector<std::string>{});
    if (r.exit_status == 0) break;
    ASSERT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, "linex-util pack: out of memory; the files it was writing are left as they were\n");
    EXPECT_EQ(text_of(dir.read("list.11")), "the file before");
    ++reported;
  }
  EXPECT_LT(limit, kMost) << "pack never completed";
  EXPECT_GT(reported, 0) << "no limit left pack too little memory";
}

}  // namespace
}  // namespace linex::testing
