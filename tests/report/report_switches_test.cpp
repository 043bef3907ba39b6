/*
 * Checks how a text value becomes an on/off switch, first from strings directly and then through
 * an environment variable that the test sets and clears itself.
 */
#include "report/report_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace linex {
namespace {

struct SwitchCase {
  const char* value;
  bool want;
};

TEST(SwitchIsTrue, ParsesValues) {
  // A first letter T or Y in either case is enough, whatever follows, as in tx!. Otherwise only
  // digits that are not all zeros count as true: 007 does, 00 and 1a do not.
  const SwitchCase cases[] = {
      {nullptr, false}, {"", false},     {"T", true},    {"t", true},    {"Y", true},
      {"y", true},      {"TRUE", true},  {"yes", true},  {"tx!", true},  {"1", true},
      {"007", true},    {"10", true},    {"0", false},   {"00", false},  {"F", false},
      {"false", false}, {"N", false},    {"no", false},  {" 1", false},  {" T", false},
      {"1 ", false},    {"-1", false},   {"+1", false},  {"1a", false},  {"on", false},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(switch_is_true(c.value), c.want) << (c.value ? c.value : "(unset)");
  }
}

TEST(EnvironmentSwitch, ReadsTheNamedVariable) {
  const char* name = "LINEX_TEST_REPORT_SWITCH";
  ::unsetenv(name);
  EXPECT_FALSE(environment_switch(name));
  ::setenv(name, "y", 1);
  EXPECT_TRUE(environment_switch(name));
  ::setenv(name, "00", 1);
  EXPECT_FALSE(environment_switch(name));
  ::unsetenv(name);
}

}  // namespace
}  // namespace linex
