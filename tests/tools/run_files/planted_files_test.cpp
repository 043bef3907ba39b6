// What a directory the tool manages may hold in place of its files: a symbolic link to a file
// elsewhere is never written through, and a FIFO or an endless device never holds the tool up or
// fills its memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/run_files/file_handle.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/small_file.h"
#include "support/run_dir.h"

namespace linex::util {
namespace {

using linex::testing::RunDir;
using linex::testing::text_of;

std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataError& e) {
    return e.what();
  }
  return "";
}

// Each way the tool writes a file of its own, with "name" a link to "outside": the outside file
// keeps its bytes, and "name" ends as the case says.
TEST(PlantedFilesTest, NoWriteGoesThroughALink) {
  struct Case {
    const char* what;
    const char* planted;  // the name the link takes
    std::function<void(const RunDir& dir)> write;
    std::string failure;  // how the failure's message ends, "" for none
    bool link_stays;      // the link is still there afterwards
  };
  const Case cases[] = {
      {"a run's standard output", "name",
       [](const RunDir& dir) {
         const FileHandle h = open_in_place(dir.file("name"), InPlace::kEmptied);
         if (!h.ok()) throw DataError(std::strerror(h.error()));
       },
       "Too many levels of symbolic links", true},
      {"a claim", "name",
       [](const RunDir& dir) {
         const FileHandle h = open_in_place(dir.file("name"), InPlace::kKept);
         if (!h.ok()) throw DataError(std::strerror(h.error()));
       },
       "Too many levels of symbolic links", true},
      {"a run file cut back in place", "name",
       [](const RunDir& dir) {
         InputFile f(dir.file("name"), InputFile::Access::kReadWrite, InputFile::Links::kRefuse);
         f.cut_to(0, false);
       },
       "/name: Too many levels of symbolic links", true},
      {"an outcome beside its target", "name.tmp",
       [](const RunDir& dir) {
         OutputFile f(dir.file("name"), OutputFile::Sync::kLater, OutputFile::Temporary::kBeside);
         f.write("new");
         f.commit();
       },
       "", false},
      {"a file written beside and renamed onto the link", "name",
       [](const RunDir& dir) {
         OutputFile f(dir.file("name"));
         f.write("new");
         f.commit();
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunDir dir;
    dir.write_text("outside", "keep");
    ASSERT_EQ(::symlink("outside", dir.file(c.planted).c_str()), 0);
    const std::string failure = failure_of([&] { c.write(dir); });
    EXPECT_TRUE(failure.ends_with(c.failure) && failure.empty() == c.failure.empty()) << failure;
    EXPECT_EQ(text_of(dir.read("outside")), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file(c.planted).c_str(), &st) == 0 && S_ISLNK(st.st_mode), c.link_stays);
  }
}

TEST(PlantedFilesTest, SmallFilesAreReadWithinTheirBound) {
  const RunDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  dir.write_text("long", std::string(2000, 'x'));
  ::mkdir(dir.file("directory").c_str(), 0700);
  constexpr SmallFileRule kKept{1000, false};
  constexpr SmallFileRule kNamed{1000, true};
  struct Case {
    const char* path;
    SmallFileRule rule;
    std::string read;  // what is read, or the failure's message after the path
  };
  const Case cases[] = {
      {"fifo", kKept, ": not a regular file"},  // nobody writes: no wait
      {"/dev/zero", kNamed, ": more than 1000 bytes"},
      {"long", kKept, ": more than 1000 bytes"},
      {"directory", kKept, ": Is a directory"},
  };
  for (const Case& c : cases) {
    const std::string path = c.path[0] == '/' ? c.path : dir.file(c.path);
    std::string got;
    const std::string failure = failure_of([&] { got = read_small_file(path, c.rule); });
    EXPECT_EQ(failure.empty() ? got : failure, failure.empty() ? c.read : "cannot read " + path + c.read) << c.path;
  }
  // A FIFO the user names is read as a stream, as `cat` reads it: once its writer comes.
  std::thread writer([&] {
    const int fd = ::open(dir.file("fifo").c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!::write(fd, "0\n1\n", 4);
    ::close(fd);
  });
  EXPECT_EQ(read_small_file(dir.file("fifo"), kNamed), "0\n1\n");
  writer.join();
  EXPECT_EQ(read_small_file_if_present(dir.file("missing"), kKept), std::nullopt);
  EXPECT_EQ(read_file_start(dir.file("long"), 5), "xxxxx");
  EXPECT_EQ(read_file_start(dir.file("fifo"), 5), std::nullopt);
}

}  // namespace
}  // namespace linex::util
