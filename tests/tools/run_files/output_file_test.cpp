// The tool's output file, through a table of system calls that notes what reaches the operating
// system: the new file is synced before it replaces the target, and the directory after, so the
// replacement survives a crash.
#include "linex-util/run_files/output_file.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "system/posix_io.h"

namespace linex::util {
namespace {

using posix::operating_system_calls;

std::vector<std::string> g_calls;  // what reached the system, in order
std::set<int> g_directories;       // descriptors opened on a directory

posix::SystemCalls noting_calls() {
  g_calls.clear();
  g_directories.clear();
  posix::SystemCalls calls = operating_system_calls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    const int fd = operating_system_calls().open(path, flags, mode);
    if ((flags & O_DIRECTORY) != 0) {
      g_directories.insert(fd);
      g_calls.push_back("open directory");
    }
    return fd;
  };
  calls.fsync = [](int fd) {
    g_calls.push_back(g_directories.contains(fd) ? "sync directory" : "sync file");
    return operating_system_calls().fsync(fd);
  };
  calls.rename = [](const char* from, const char* to) {
    g_calls.push_back("rename");
    return operating_system_calls().rename(from, to);
  };
  return calls;
}

TEST(OutputFile, SyncsTheFileThenRenamesThenSyncsItsDirectory) {
  const linex::testing::RunDir dir;
  dir.write_text("list.11", "old");
  {
    const posix::ReplacedSystemCalls replaced(noting_calls());
    OutputFile out(dir.file("list.11"));
    out.write("new");
    out.commit();
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sync file", "rename", "open directory", "sync directory"}));
  EXPECT_EQ(linex::testing::text_of(dir.read("list.11")), "new");
}

}  // namespace
}  // namespace linex::util
