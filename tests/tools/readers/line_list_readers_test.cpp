// The table of line list readers: its rows hold together, the fuzz seeds of each reader are of
// its kind, and docs/packing.md shows the table as it is.
#include "linex-util/readers/line_list_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "linex-util/readers/input_kind.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {
namespace {

namespace fs = std::filesystem;

bool names(const std::vector<const char*>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const char* n) { return name == n; });
}

// A row missing a reason would drop the note for an option it ignores; one with two ways to read
// would read one of them never.
TEST(LineListReadersTest, EveryRowUsesEachOptionOrSaysWhyNot) {
  std::set<std::string> seen;
  int fallbacks = 0;
  for (const LineListReader& r : line_list_readers()) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(seen.insert(r.name).second) << "two rows named so";
    EXPECT_NE(r.read == nullptr, r.rows == nullptr) << "exactly one of read and rows";
    EXPECT_TRUE(r.label && r.list_name && r.help && r.sign.doc && r.fuzz_harness);
    if (r.sign.line == nullptr && r.sign.head == nullptr) ++fallbacks;
    EXPECT_GE(r.sign.lines, 1);
    EXPECT_LE(r.sign.lines, 4);
    for (const ReaderOption& o : reader_options()) {
      const auto reasons = std::count_if(r.unused.begin(), r.unused.end(),
                                         [&](const UnusedOption& u) { return std::string_view(u.option) == o.name; });
      EXPECT_EQ(reasons + (names(r.options, o.name) ? 1 : 0), 1) << "--" << o.name;
    }
    for (const UnusedOption& u : r.unused) {
      EXPECT_TRUE(std::any_of(reader_options().begin(), reader_options().end(),
                              [&](const ReaderOption& o) { return std::string_view(u.option) == o.name; }))
          << u.option;
    }
    EXPECT_EQ(line_list_reader_named(r.name), &r);
  }
  EXPECT_EQ(fallbacks, 1) << "one kind is what an input is when it shows no sign";
  EXPECT_EQ(line_list_reader_named("VALD"), nullptr);
}

// Whether `text` holds `word` between blanks or brackets (a list of CMake or of bash).
bool holds_word(const std::string& text, std::string_view word) {
  const auto apart = [](char c) { return c == ' ' || c == '\n' || c == '(' || c == ')'; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    if (at > 0 && apart(text[at - 1]) && after < text.size() && apart(text[after])) return true;
  }
  return false;
}

// Each reader has a harness that is built and run, fuzzed from seeds of its own kind
// (fuzz/make_seeds.py writes them; a gzip seed is read as pack reads it).
TEST(LineListReadersTest, FuzzSeedsAreOfTheirReadersKind) {
  const fs::path fuzz = fs::path(LINEX_SOURCE_DIR) / "fuzz";
  for (const LineListReader& r : line_list_readers()) {
    SCOPED_TRACE(r.name);
    for (const fs::path& list : {fuzz / "CMakeLists.txt", fuzz / ".." / "scripts" / "fuzz.sh"}) {
      std::ifstream in(list);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_TRUE(holds_word(text.str(), r.fuzz_harness)) << list << " builds or runs no harness " << r.fuzz_harness;
    }
    int seeds = 0;
    for (const fs::directory_entry& seed : fs::directory_iterator(fuzz / "corpus" / r.fuzz_harness)) {
      LineSource source(seed.path().string());
      EXPECT_STREQ(recognise_input(source.head()).name, r.name) << seed.path();
      ++seeds;
    }
    EXPECT_GT(seeds, 0);
  }
}

// The section of docs/packing.md between its two marks, as the table gives it.
std::string kinds_section() {
  std::string out =
      "| kind | `--format` | in the summary | recognised when | options it uses | fuzz harness |\n"
      "|---|---|---|---|---|---|\n";
  for (const LineListReader& r : line_list_readers()) {
    std::string options;
    for (const char* o : r.options) options += (options.empty() ? "`--" : ", `--") + std::string(o) + "`";
    out += "| " + std::string(r.list_name) + " | `" + r.name + "` | " + r.label + " | " + r.sign.doc + " | " +
           (options.empty() ? "none" : options) + " | `" + r.fuzz_harness + "` |\n";
  }
  return out;
}

TEST(LineListReadersTest, PackingDocsShowTheTable) {
  std::ifstream in(fs::path(LINEX_SOURCE_DIR) / "docs" / "packing.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const std::string begin = "<!-- kinds of input: begin -->\n";
  const std::string end = "<!-- kinds of input: end -->";
  const std::size_t from = doc.find(begin);
  const std::size_t to = doc.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), kinds_section())
      << "docs/packing.md between its marks should read:\n"
      << kinds_section();
}

}  // namespace
}  // namespace linex::util
