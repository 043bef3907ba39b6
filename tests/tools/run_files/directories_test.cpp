// The tool's directories and names, on a real file system and through a system-call table that
// fails where a test says: making a path as mkdir -p makes it (and init with it), listing,
// linking and syncing, each reported in the words the commands print.
#include "linex-util/run_files/directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "system/posix_io.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/small_file.h"
#include "support/run_dir.h"

namespace linex::util {
namespace {

using linex::testing::RunDir;

// The message of the DataError `action` throws, or "" when it throws none.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataError& e) {
    return e.what();
  }
  return "";
}

TEST(DirectoriesTest, MakesAPathAsMkdirDashPDoes) {
  const RunDir dir;
  dir.write_text("file", "x");
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  struct Case {
    std::string path;
    std::string failure;  // "" when the directory is made
  };
  const std::string d = dir.path();
  const Case cases[] = {
      {d + "/a/./b/../c//", ""},
      {d + "/a/c", ""},  // already there
      {d, ""},
      {d + "/file", "cannot create directory " + d + "/file: Not a directory"},
      {d + "/file/x", "cannot create directory " + d + "/file/x: Not a directory"},
      {d + "/dangling", "cannot create directory " + d + "/dangling: File exists"},
      {"", "cannot create directory : Invalid argument"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of([&] { make_directories(c.path); }), c.failure) << c.path;
  EXPECT_EQ(linex::testing::directory_entries(d + "/a"), (std::vector<std::string>{"b", "c"}));
}

// An operation of the wing, and the system call made to fail under it.
struct Fault {
  const char* what;
  void (*inject)(posix::SystemCalls& calls);
  std::function<void(const RunDir& dir)> action;
  std::string failure;              // how its message ends; it names the run directory
  std::vector<std::string> left;    // what the run directory holds afterwards
};

TEST(DirectoriesTest, FailuresOfTheSystemReachTheCommands) {
  const Fault faults[] = {
      {"init makes its directory through the table",
       [](posix::SystemCalls& c) { c.mkdir = [](const char*, mode_t) { return errno = EDQUOT, -1; }; },
       [](const RunDir& dir) {
         kInitCommand.run({dir.file("new/run"), "--wlbeg", "500", "--wlend", "501", "--resolution", "300000"});
       },
       "/new/run: Disk quota exceeded", {}},
      {"a directory that cannot be listed",
       [](posix::SystemCalls& c) {
         c.directory_names = [](const char*, std::vector<std::string>*) { return errno = EIO, -1; };
       },
       [](const RunDir& dir) { (void)directory_names(dir.path()); }, ": Input/output error", {}},
      {"a link that cannot be made",
       [](posix::SystemCalls& c) { c.symlink = [](const char*, const char*) { return errno = ENOSPC, -1; }; },
       [](const RunDir& dir) { replace_with_symlink("/list", dir.file("fort.11")); },
       "/fort.11: No space left on device", {}},
      {"a small file that cannot be read",
       [](posix::SystemCalls& c) { c.read = [](int, void*, std::size_t) -> ssize_t { return errno = EIO, -1; }; },
       [](const RunDir& dir) {
         dir.write_text("runs", "000001\n");
         (void)read_small_file(dir.file("runs"), kListingFile);
       },
       "/runs: Input/output error", {"runs"}},
      {"a file system that cannot be synced",
       [](posix::SystemCalls& c) { c.syncfs = [](int) { return errno = EIO, -1; }; },
       [](const RunDir& dir) {
         if (const int error = FileSystemSync(dir.path()).sync(); error != 0) {
           throw DataError(dir.path() + ": " + std::strerror(error));
         }
       },
       ": Input/output error", {}},
      {"a rename refused by the file system",
       [](posix::SystemCalls& c) { c.rename = [](const char*, const char*) { return errno = EXDEV, -1; }; },
       [](const RunDir& dir) {
         OutputFile f(dir.file("out"), OutputFile::Sync::kLater, OutputFile::Temporary::kBeside);
         f.publish("cannot put the outcome in place: ");
       },
       "/out: Invalid cross-device link", {}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    const RunDir dir;
    posix::SystemCalls calls = posix::operating_system_calls();
    f.inject(calls);
    std::string failure;
    {
      const posix::ReplacedSystemCalls replaced(calls);
      failure = failure_of([&] { f.action(dir); });
    }
    ASSERT_GE(failure.size(), f.failure.size());
    EXPECT_EQ(failure.substr(failure.size() - f.failure.size()), f.failure) << failure;
    EXPECT_NE(failure.find(dir.path()), std::string::npos) << failure;
    EXPECT_EQ(linex::testing::directory_entries(dir.path()), f.left);
  }
}

}  // namespace
}  // namespace linex::util
