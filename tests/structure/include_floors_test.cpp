// The floors of the sources, as docs/architecture.md draws them: its table of floors lists, once
// per floor, the floors it stands on. A file of src/ or tools/ may include a header of its own
// floor or of a floor its floor stands on, directly or through others, and of no other floor.
// The test reads that table from the document itself, so the drawing and the check cannot part.
// Only src/ and tools/ are held to the floors: the tests, fuzz harnesses, benchmarks and
// generators reach into whatever they drive.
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

// One row of the table: a floor, named by its folder (or file) relative to the repository, and
// the indices of the floors it stands on directly.
struct Floor {
  std::string folder;
  std::vector<std::size_t> stands_on;
};

struct FloorTable {
  std::vector<Floor> floors;
  std::vector<std::string> faults;  // what is wrong with the table itself
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The cells of a Markdown table row "| a | b |", trimmed; nothing for a line that is no row.
std::optional<std::vector<std::string_view>> table_cells(std::string_view line) {
  line = trimmed(line);
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return std::nullopt;
  line = line.substr(1, line.size() - 2);
  std::vector<std::string_view> cells;
  for (std::size_t bar; (bar = line.find('|')) != std::string_view::npos; line.remove_prefix(bar + 1)) {
    cells.push_back(trimmed(line.substr(0, bar)));
  }
  cells.push_back(trimmed(line));
  return cells;
}

// The names of a cell "`a`, `b`", in order; a cell of anything else between the names gives
// nothing (and a fault from the caller).
std::optional<std::vector<std::string>> quoted_names(std::string_view cell) {
  std::vector<std::string> names;
  while (!(cell = trimmed(cell)).empty()) {
    if (!names.empty()) {
      if (cell.front() != ',') return std::nullopt;
      cell = trimmed(cell.substr(1));
    }
    if (cell.size() < 2 || cell.front() != '`') return std::nullopt;
    const std::size_t end = cell.find('`', 1);
    if (end == std::string_view::npos || end == 1) return std::nullopt;
    names.emplace_back(cell.substr(1, end - 1));
    cell.remove_prefix(end + 1);
  }
  return names;
}

// The table of floors in `markdown`: the rows below the header row "| floor | stands on |" and
// its rule, up to the first line that is no row. The faults name a missing table, a malformed
// row, a floor listed twice, a floor it names that has no row, and a floor that stands on
// itself, directly or round a loop.
FloorTable read_floor_table(std::string_view markdown) {
  FloorTable table;
  std::vector<std::vector<std::string>> below;  // the names each row stands on, as written
  std::istringstream lines{std::string(markdown)};
  bool found = false;
  bool in_rows = false;
  for (std::string line; std::getline(lines, line);) {
    const auto cells = table_cells(line);
    if (!found) {
      found = cells && cells->size() == 2 && (*cells)[0] == "floor" && (*cells)[1] == "stands on";
      continue;
    }
    if (!cells) break;
    if (!in_rows) {  // the rule under the header row
      in_rows = true;
      continue;
    }
    const auto folder = cells->size() == 2 ? quoted_names((*cells)[0]) : std::nullopt;
    const auto names = cells->size() == 2 ? quoted_names((*cells)[1]) : std::nullopt;
    if (!folder || folder->size() != 1 || !names) {
      table.faults.push_back("a row that is not `floor` | `floor`, `floor`...: " + line);
      continue;
    }
    const bool twice = std::any_of(table.floors.begin(), table.floors.end(),
                                   [&](const Floor& f) { return f.folder == folder->front(); });
    if (twice) table.faults.push_back(folder->front() + ": listed twice");
    table.floors.push_back({folder->front(), {}});
    below.push_back(*names);
  }
  if (!found) table.faults.push_back("no table headed | floor | stands on |");

  for (std::size_t i = 0; i < table.floors.size(); ++i) {
    for (const std::string& name : below[i]) {
      const auto it = std::find_if(table.floors.begin(), table.floors.end(),
                                   [&](const Floor& f) { return f.folder == name; });
      if (it == table.floors.end()) {
        table.faults.push_back(table.floors[i].folder + ": stands on " + name + ", which has no row");
      } else {
        table.floors[i].stands_on.push_back(static_cast<std::size_t>(it - table.floors.begin()));
      }
    }
  }
  return table;
}

// Whether floor `from` stands on floor `to`, directly or through others.
bool stands_on(const FloorTable& table, std::size_t from, std::size_t to) {
  std::vector<bool> seen(table.floors.size(), false);
  std::vector<std::size_t> pending = table.floors[from].stands_on;
  while (!pending.empty()) {
    const std::size_t next = pending.back();
    pending.pop_back();
    if (next == to) return true;
    if (seen[next]) continue;
    seen[next] = true;
    pending.insert(pending.end(), table.floors[next].stands_on.begin(), table.floors[next].stands_on.end());
  }
  return false;
}

// The table's faults with its loops added: a floor that stands on itself has no place in a stack.
std::vector<std::string> table_faults(const FloorTable& table) {
  std::vector<std::string> faults = table.faults;
  for (std::size_t i = 0; i < table.floors.size(); ++i) {
    if (stands_on(table, i, i)) faults.push_back(table.floors[i].folder + ": stands on itself");
  }
  return faults;
}

// The floor of a path relative to the repository: the longest floor that is a whole leading part
// of it ("src/format/species.h" is on src/format, "src/main.cpp" on src/main.cpp).
std::optional<std::size_t> floor_of(const FloorTable& table, std::string_view path) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < table.floors.size(); ++i) {
    const std::string_view floor = table.floors[i].folder;
    const bool whole = path == floor || (path.starts_with(floor) && path.size() > floor.size() &&
                                         path[floor.size()] == '/');
    if (whole && (!found || floor.size() > table.floors[*found].folder.size())) found = i;
  }
  return found;
}

// The floor of an include path: the build's include directories are src/ and tools/.
std::optional<std::size_t> floor_of_include(const FloorTable& table, std::string_view header) {
  for (const char* root : {"src/", "tools/"}) {
    if (const auto floor = floor_of(table, std::string(root) + std::string(header))) return floor;
  }
  return std::nullopt;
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

// Every include of `text` that reaches a floor its file's floor does not stand on, one message
// each, for the file at `path` (relative to the repository, '/'-separated). Files outside src/
// and tools/ are not held to the floors and give none.
std::vector<std::string> floor_faults(const FloorTable& table, std::string_view path, std::string_view text) {
  if (!path.starts_with("src/") && !path.starts_with("tools/")) return {};
  const std::optional<std::size_t> file_floor = floor_of(table, path);
  if (!file_floor) return {std::string(path) + ": in no floor"};
  const std::string& from = table.floors[*file_floor].folder;

  std::vector<std::string> faults;
  std::size_t line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    ++line_number;
    const std::optional<std::string_view> header = quoted_include(line);
    if (!header) continue;
    const std::string where = std::string(path) + ":" + std::to_string(line_number) + ": includes \"" +
                              std::string(*header) + "\": ";
    const std::optional<std::size_t> header_floor = floor_of_include(table, *header);
    if (!header_floor) {
      faults.push_back(where + "in no floor (from " + from + ")");
    } else if (*header_floor != *file_floor && !stands_on(table, *file_floor, *header_floor)) {
      faults.push_back(where + from + " does not stand on " + table.floors[*header_floor].folder);
    }
  }
  return faults;
}

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> folders(const FloorTable& table) {
  std::vector<std::string> names;
  for (const Floor& floor : table.floors) names.push_back(floor.folder);
  return names;
}

// A small drawing of the same shape as the real one: a stack in src/, and wings beside each
// other in tools/ that meet again lower down.
constexpr std::string_view kDrawing = R"(# Some document

Text before the table, | with a bar |.

| floor                        | stands on                                              |
|------------------------------|--------------------------------------------------------|
| `src/format`                 |                                                        |
| `src/system`                 | `src/format`                                           |
| `src/run`                    | `src/system`                                           |
| `src/main.cpp`               | `src/run`                                              |
| `tools/linex-util/common`    | `src/format`, `src/system`                             |
| `tools/linex-util/run_files` | `tools/linex-util/common`                              |
| `tools/linex-util/pack`      | `tools/linex-util/common`                              |
| `tools/linex-util/campaign`  | `tools/linex-util/run_files`                           |
| `tools/linex-util/commands`  | `tools/linex-util/campaign`, `tools/linex-util/pack`   |

Text after it.
)";

TEST(IncludeFloorsTest, ReadsTheTableOfFloors) {
  const FloorTable drawing = read_floor_table(kDrawing);
  EXPECT_EQ(table_faults(drawing), std::vector<std::string>{});
  EXPECT_EQ(folders(drawing).size(), 9u);
  EXPECT_EQ(drawing.floors.back().stands_on, (std::vector<std::size_t>{7, 6}));

  struct Case {
    const char* why;
    std::string markdown;
    std::vector<std::string> faults;
  };
  const std::string head = "| floor | stands on |\n|---|---|\n";
  const Case cases[] = {
      {"no table", "| floor | below |\n|---|---|\n| `a` | |\n", {"no table headed | floor | stands on |"}},
      {"listed twice", head + "| `a` | |\n| `b` | `a` |\n| `a` | |\n", {"a: listed twice"}},
      {"a floor without a row", head + "| `a` | `c` |\n", {"a: stands on c, which has no row"}},
      {"names not quoted", head + "| `a` | |\n| `b` | a |\n", {"a row that is not `floor` | `floor`, `floor`...: | `b` | a |"}},
      {"names not separated", head + "| `a` | |\n| `c` | |\n| `b` | `a` `c` |\n",
       {"a row that is not `floor` | `floor`, `floor`...: | `b` | `a` `c` |"}},
      {"a loop", head + "| `a` | `c` |\n| `b` | `a` |\n| `c` | `b` |\n| `d` | `d` |\n",
       {"a: stands on itself", "b: stands on itself", "c: stands on itself", "d: stands on itself"}},
      {"the first line that is no row ends it", head + "| `a` | |\n\n| `a` | |\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_faults(read_floor_table(c.markdown)), c.faults) << c.why;
  }
}

TEST(IncludeFloorsTest, FaultsOfOneFile) {
  const FloorTable drawing = read_floor_table(kDrawing);
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      // Its own floor, one floor down and two: fine.
      {"src/run/driver.cpp",
       "#include \"run/driver.h\"\n#include <vector>\n#include \"system/posix_io.h\"\n#include \"format/window.h\"\n",
       {}},
      {"src/main.cpp", "#include \"run/driver.h\"\n#include \"format/version.h\"\n", {}},
      {"tools/linex-util/commands/main.cpp",
       "#include \"linex-util/campaign/manifest.h\"\n#include \"linex-util/common/errors.h\"\n"
       "#include \"system/posix_io.h\"\n",
       {}},
      // Up a floor, with the blanks an include line may hold.
      {"src/system/posix_io.cpp",
       "// a comment\n  #  include \"run/driver.h\"\n",
       {"src/system/posix_io.cpp:2: includes \"run/driver.h\": src/system does not stand on src/run"}},
      {"src/format/window.cpp",
       "#include \"format/window.h\"\n#include \"system/posix_io.h\"\n#include \"run/driver.h\"\n",
       {"src/format/window.cpp:2: includes \"system/posix_io.h\": src/format does not stand on src/system",
        "src/format/window.cpp:3: includes \"run/driver.h\": src/format does not stand on src/run"}},
      // Across, into a wing beside it that a total order would have let it reach.
      {"tools/linex-util/campaign/run_pool.cpp",
       "#include \"linex-util/run_files/input_file.h\"\n#include \"linex-util/pack/packer.h\"\n",
       {"tools/linex-util/campaign/run_pool.cpp:2: includes \"linex-util/pack/packer.h\": "
        "tools/linex-util/campaign does not stand on tools/linex-util/pack"}},
      {"tools/linex-util/pack/packer.cpp",
       "#include \"linex-util/run_files/input_file.h\"\n",
       {"tools/linex-util/pack/packer.cpp:1: includes \"linex-util/run_files/input_file.h\": "
        "tools/linex-util/pack does not stand on tools/linex-util/run_files"}},
      // Between the trees: the tool stands on format and system only, src/ never on the tool.
      {"tools/linex-util/common/progress.cpp",
       "#include \"run/driver.h\"\n",
       {"tools/linex-util/common/progress.cpp:1: includes \"run/driver.h\": "
        "tools/linex-util/common does not stand on src/run"}},
      {"src/run/driver.cpp",
       "#include \"linex-util/common/errors.h\"\n",
       {"src/run/driver.cpp:1: includes \"linex-util/common/errors.h\": "
        "src/run does not stand on tools/linex-util/common"}},
      // A header in no floor; a file in no floor, and a folder whose name only begins like a floor's.
      {"src/run/driver.cpp", "#include \"util.h\"\n",
       {"src/run/driver.cpp:1: includes \"util.h\": in no floor (from src/run)"}},
      {"src/util.cpp", "", {"src/util.cpp: in no floor"}},
      {"src/formats/x.cpp", "", {"src/formats/x.cpp: in no floor"}},
      {"tools/helper.cpp", "", {"tools/helper.cpp: in no floor"}},
      // Outside src/ and tools/: not held to the floors.
      {"tests/format/species_test.cpp", "#include \"run/driver.h\"\n", {}},
      {"fuzz/whole_run_fuzzer.cpp", "#include \"run/driver.h\"\n", {}},
      {"codegen/write_python_layout.cpp", "#include \"linex-util/commands/dump_columns.h\"\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_faults(drawing, c.path, c.text), c.faults) << c.path;
  }
}

// The architecture document's table is whole, and every floor it lists is there.
TEST(IncludeFloorsTest, TheDocumentedTableIsWhole) {
  namespace fs = std::filesystem;
  const fs::path repository{LINEX_SOURCE_DIR};
  const FloorTable table = read_floor_table(read_whole(repository / "docs/architecture.md"));
  EXPECT_EQ(table_faults(table), std::vector<std::string>{});
  for (const Floor& floor : table.floors) {
    EXPECT_TRUE(fs::exists(repository / floor.folder)) << floor.folder << " is listed but not in the sources";
  }
}

// The sources as they stand keep their floors.
TEST(IncludeFloorsTest, SourcesKeepTheirFloors) {
  namespace fs = std::filesystem;
  const fs::path repository{LINEX_SOURCE_DIR};
  const FloorTable table = read_floor_table(read_whole(repository / "docs/architecture.md"));
  std::vector<std::string> checked;
  std::vector<std::string> faults;
  for (const char* tree : {"src", "tools"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repository / tree)) {
      const fs::path& file = entry.path();
      const std::string extension = file.extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".in")) continue;
      const std::string path = file.lexically_relative(repository).generic_string();
      checked.push_back(path);
      for (std::string& fault : floor_faults(table, path, read_whole(file))) faults.push_back(std::move(fault));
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
