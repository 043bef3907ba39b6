// The entries of a BibTeX file as VALD mails it: each with its key and its text as it stands, in
// braces or parentheses, braces inside values kept; what is no entry skipped.
#include "linex-util/common/bibtex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linex-util/common/errors.h"

namespace linex::util {
namespace {

TEST(BibtexTest, EntriesAsTheyStand) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"braces within values, text between entries",
       "% created by VALD\n@ARTICLE{K07,\n  title = \"{Fe} lines\",\n  note = {a {nested} note}\n}\nloose text\n"
       "@book{BWL, year=1980}",
       {"K07", "BWL"},
       {"@ARTICLE{K07,\n  title = \"{Fe} lines\",\n  note = {a {nested} note}\n}", "@book{BWL, year=1980}"}},
      {"parentheses, and what is no entry",
       "@comment{K07, skipped}\n@string{jqsrt = \"JQSRT\"}\n@misc(P1, note={a (bracket)})\nuser@example.org\n",
       {"P1"},
       {"@misc(P1, note={a (bracket)})"}},
      {"none", "no entries here", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys, texts;
    for (const BibEntry& e : bibtex_entries(c.text, "refs.bib")) {
      keys.push_back(e.key);
      texts.push_back(e.text);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(texts, c.texts);
  }
  try {
    bibtex_entries("@article{K07,\n\n@article{BWL, title={x}", "refs.bib");
    ADD_FAILURE() << "an entry that never closes was read";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "refs.bib: the entry K07 at line 1 has no closing brace");
  }
}

}  // namespace
}  // namespace linex::util
