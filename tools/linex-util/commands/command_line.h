// Parsing of one subcommand's arguments: long options with values (--name VALUE or
// --name=VALUE), flags, a few short aliases (-j 2 or -j2), and positional arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

struct OptionDef {
  std::string name;         // without the leading dashes, e.g. "wlbeg"
  bool takes_value = false;
  char short_name = '\0';   // e.g. 'o' for -o; '\0' for none
};

class ParsedArgs {
 public:
  bool help = false;  // --help or -h was given: nothing else is checked
  std::vector<std::string> positionals;

  bool flag(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;

  // The value of a required option; UsageError when it is missing.
  std::string required(const std::string& name) const;

  void set(const std::string& name, std::string value) { values_[name] = std::move(value); }

 private:
  std::map<std::string, std::string> values_;
};

// Parses `args` against `known`. Throws UsageError for an unknown option, a missing value, an
// option given twice, or a flag given a value. "--" ends the options.
ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<OptionDef>& known);

// Checks that exactly `count` positional arguments were given; `what` names them for the message
// (e.g. "IN.csv OUT").
void expect_positionals(const ParsedArgs& args, std::size_t count, const std::string& what);

// Numbers on the command line: the whole text must be the number. UsageError naming the option
// otherwise.
double parse_double_option(const std::string& option, const std::string& text);
long long parse_integer_option(const std::string& option, const std::string& text);

}  // namespace linex::util
