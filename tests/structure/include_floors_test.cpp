// The floors of the sources: an #include may name a header of its own floor or of a floor below,
// never one above. Two stacks, from the ground up:
//
//   src/    format < system < files < report < run < main.cpp
//   tools/  format < system < common < run_files < readers < pack < plot < campaign < commands
//
// The tool's wings (tools/linex-util/<wing>/) stand on format and system, the only part of src/
// the tool links; it never includes files/, report/ or run/. Only src/ and tools/ are held to the
// floors: the tests, fuzz harnesses, benchmarks and generators reach into whatever they drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace linex {
namespace {

struct Stack {
  std::string_view name;                 // what the messages call the tree
  std::string_view root;                 // the folder of the tree's files, relative to the repository
  std::vector<std::string_view> floors;  // include-path prefixes, lowest first
};

const Stack kProgram{"the program", "src/", {"format", "system", "files", "report", "run", "main.cpp"}};
const Stack kTool{"the tool",
                  "tools/",
                  {"format", "system", "linex-util/common", "linex-util/run_files", "linex-util/readers",
                   "linex-util/pack", "linex-util/plot", "linex-util/campaign",
                   "linex-util/commands"}};

// The floor of an include path or of a file's path below its tree's root: the longest floor that
// is a whole leading part of it ("format/species.h" is on format, "main.cpp" on main.cpp).
std::optional<std::size_t> floor_of(const Stack& stack, std::string_view path) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < stack.floors.size(); ++i) {
    const std::string_view floor = stack.floors[i];
    const bool whole = path == floor || (path.starts_with(floor) && path.size() > floor.size() &&
                                         path[floor.size()] == '/');
    if (whole && (!found || floor.size() > stack.floors[*found].size())) found = i;
  }
  return found;
}

// The quoted header named by an #include line, or nothing for any other line (and for a system
// header in angle brackets).
std::optional<std::string_view> quoted_include(std::string_view line) {
  const auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  const std::size_t end = line.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return line.substr(0, end);
}

// Every include of `text` that runs up a floor or out of its stack, one message each, for the
// file at `path` (relative to the repository, '/'-separated). Files outside src/ and tools/ are
// not held to the floors and give none.
std::vector<std::string> floor_faults(std::string_view path, std::string_view text) {
  const Stack* stack = nullptr;
  for (const Stack* s : {&kProgram, &kTool}) {
    if (path.starts_with(s->root)) stack = s;
  }
  if (stack == nullptr) return {};
  std::string_view below_root = path.substr(stack->root.size());
  if (stack == &kTool && below_root.starts_with("linex-util/")) {
    // The tool's own files sit in tools/linex-util/<wing>/, as its include paths name them.
  } else if (stack == &kTool) {
    return {std::string(path) + ": a file of the tool outside tools/linex-util/"};
  }
  const std::optional<std::size_t> file_floor = floor_of(*stack, below_root);
  if (!file_floor) return {std::string(path) + ": in no floor of " + std::string(stack->name)};

  std::vector<std::string> faults;
  std::size_t line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    ++line_number;
    const std::optional<std::string_view> header = quoted_include(line);
    if (!header) continue;
    const std::string where = std::string(path) + ":" + std::to_string(line_number) + ": includes \"" +
                              std::string(*header) + "\": ";
    const std::string from{stack->floors[*file_floor]};
    const std::optional<std::size_t> header_floor = floor_of(*stack, *header);
    if (!header_floor) {
      faults.push_back(where + "not a floor " + std::string(stack->name) + " may include (from " + from + ")");
    } else if (*header_floor > *file_floor) {
      faults.push_back(where + "floor " + from + " includes up into floor " +
                       std::string(stack->floors[*header_floor]) + " (" + from + " < " +
                       std::string(stack->floors[*header_floor]) + ")");
    }
  }
  return faults;
}

TEST(IncludeFloorsTest, FaultsOfOneFile) {
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      // Down, and across one floor: fine.
      {"src/run/driver.cpp",
       "#include \"run/driver.h\"\n#include <vector>\n#include \"files/unit.h\"\n#include \"format/window.h\"\n",
       {}},
      {"src/main.cpp", "#include \"run/driver.h\"\n", {}},
      {"tools/linex-util/commands/main.cpp",
       "#include \"linex-util/campaign/manifest.h\"\n#include \"system/posix_io.h\"\n",
       {}},
      {"tools/linex-util/pack/line_collector.h", "#include \"linex-util/readers/line_sink.h\"\n", {}},
      // Up a floor, with the blanks an include line may hold.
      {"src/system/posix_io.cpp",
       "// a comment\n  #  include \"files/unit.h\"\n",
       {"src/system/posix_io.cpp:2: includes \"files/unit.h\": floor system includes up into floor files "
        "(system < files)"}},
      {"src/format/window.cpp",
       "#include \"format/window.h\"\n#include \"system/posix_io.h\"\n#include \"run/driver.h\"\n",
       {"src/format/window.cpp:2: includes \"system/posix_io.h\": floor format includes up into floor system "
        "(format < system)",
        "src/format/window.cpp:3: includes \"run/driver.h\": floor format includes up into floor run "
        "(format < run)"}},
      {"tools/linex-util/readers/vald_reader.cpp",
       "#include \"linex-util/pack/line_collector.h\"\n",
       {"tools/linex-util/readers/vald_reader.cpp:1: includes \"linex-util/pack/line_collector.h\": floor "
        "linex-util/readers includes up into floor linex-util/pack (linex-util/readers < linex-util/pack)"}},
      // Out of the stack: the tool reaches only format and system of src/, src/ never the tool.
      {"tools/linex-util/common/progress.cpp",
       "#include \"files/unit.h\"\n",
       {"tools/linex-util/common/progress.cpp:1: includes \"files/unit.h\": not a floor the tool may include "
        "(from linex-util/common)"}},
      {"src/run/driver.cpp",
       "#include \"linex-util/common/errors.h\"\n",
       {"src/run/driver.cpp:1: includes \"linex-util/common/errors.h\": not a floor the program may include "
        "(from run)"}},
      // A file in no floor, and a folder whose name only begins like a floor's.
      {"src/util.cpp", "", {"src/util.cpp: in no floor of the program"}},
      {"src/formats/x.cpp", "", {"src/formats/x.cpp: in no floor of the program"}},
      {"tools/helper.cpp", "", {"tools/helper.cpp: a file of the tool outside tools/linex-util/"}},
      // Outside src/ and tools/: not held to the floors.
      {"tests/format/species_test.cpp", "#include \"run/driver.h\"\n", {}},
      {"fuzz/whole_run_fuzzer.cpp", "#include \"run/driver.h\"\n", {}},
      {"bench/run_bench.cpp", "#include \"run/driver.h\"\n", {}},
      {"codegen/write_python_layout.cpp", "#include \"linex-util/commands/dump_columns.h\"\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_faults(c.path, c.text), c.faults) << c.path;
  }
}

// The sources as they stand keep their floors.
TEST(IncludeFloorsTest, SourcesKeepTheirFloors) {
  namespace fs = std::filesystem;
  const fs::path repository{LINEX_SOURCE_DIR};
  std::vector<std::string> checked;
  std::vector<std::string> faults;
  for (const char* tree : {"src", "tools"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repository / tree)) {
      const fs::path& file = entry.path();
      const std::string extension = file.extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".in")) continue;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string path = file.lexically_relative(repository).generic_string();
      checked.push_back(path);
      for (std::string& fault : floor_faults(path, text.str())) faults.push_back(std::move(fault));
    }
  }
  // The walk reached both trees (a wrong root would pass with nothing checked).
  for (const char* known : {"src/main.cpp", "src/system/posix_io.cpp", "tools/linex-util/commands/main.cpp"}) {
    EXPECT_NE(std::find(checked.begin(), checked.end(), known), checked.end()) << known << " was not checked";
  }
  std::string listed;
  for (const std::string& fault : faults) listed += "\n  " + fault;
  EXPECT_TRUE(faults.empty()) << "includes that leave their floor:" << listed;
}

}  // namespace
}  // namespace linex
