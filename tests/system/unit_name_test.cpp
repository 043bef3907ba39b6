// The rule that turns a unit's environment value (or default) into the full name of its file.
#include "system/unit_name.h"

#include <gtest/gtest.h>

#include <string>

namespace linex {
namespace {

struct AbsoluteNameCase {
  const char* name;
  const char* home;  // nullptr: HOME unset
  const char* cwd;
  const char* expected;
};

TEST(UnitName, AbsoluteFileName) {
  const AbsoluteNameCase cases[] = {
      {"fort.11", "/home/u", "/data/run", "/data/run/fort.11"},
      {"sub/hdr.bin", "/home/u", "/data/run", "/data/run/sub/hdr.bin"},
      {"/abs/lines.bin", "/home/u", "/data/run", "/abs/lines.bin"},
      // The working directory "/" still gets its own slash: the name starts with "//".
      {"fort.11", "/home/u", "/", "//fort.11"},
      {"~/out/c.bin", "/home/u", "/data/run", "/home/u/out/c.bin"},
      // Without HOME the tilde stands for nothing, leaving an absolute name.
      {"~/out/c.bin", nullptr, "/data/run", "/out/c.bin"},
      // A relative HOME still gets the working directory in front.
      {"~/c.bin", "rel", "/data/run", "/data/run/rel/c.bin"},
      // Only "~/" at the very start is special.
      {"~user/c.bin", "/home/u", "/data/run", "/data/run/~user/c.bin"},
      {"~", "/home/u", "/data/run", "/data/run/~"},
      {"a/~/b", "/home/u", "/data/run", "/data/run/a/~/b"},
  };
  for (const AbsoluteNameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " HOME=" + (c.home ? c.home : "(unset)") + " cwd=" + c.cwd);
    EXPECT_EQ(absolute_file_name(c.name, c.home, c.cwd), c.expected);
  }
}

TEST(UnitName, TrimBlanksDropsOnlyLeadingAndTrailingSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"  hdr.bin  ", "hdr.bin"},
      {"hdr.bin", "hdr.bin"},
      {"   ", ""},
      {"", ""},
      {" a b ", "a b"},
      {"\thdr.bin\t", "\thdr.bin\t"},  // a tab is not a blank
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(std::string("\"") + value + "\"");
    EXPECT_EQ(trim_blanks(value), expected);
  }
}

}  // namespace
}  // namespace linex
