/*
 * Turns a subcommand's arguments into a ParsedArgs by one pass from left to right, checking each
 * option against the table the subcommand supplies. Values are kept as text under the option's
 * long name, whichever form was typed; the subcommand reads them back and converts numbers with
 * the two parse functions. Every misuse ends in a UsageError. A subcommand should look at help
 * before anything else, since parsing stops there and leaves later arguments unread.
 */
#include "linex-util/commands/command_line.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"

namespace linex::util {

std::optional<std::string> ParsedArgs::value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string ParsedArgs::required(const std::string& name) const {
  const auto v = value(name);
  if (!v) throw UsageError("missing option --" + name);
  return *v;
}

namespace {

const OptionDef* find_long(const std::vector<OptionDef>& known, const std::string& name) {
  for (const OptionDef& s : known) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const OptionDef* find_short(const std::vector<OptionDef>& known, char c) {
  for (const OptionDef& s : known) {
    // '\0' marks an option without a short form, so it must never match a typed character.
    if (s.short_name != '\0' && s.short_name == c) return &s;
  }
  return nullptr;
}

}  // namespace

ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<OptionDef>& known) {
  ParsedArgs out;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than two characters and so counts as positional.
    if (options_done || a.size() < 2 || a[0] != '-') {
      out.positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      out.help = true;
      return out;
    }
    const OptionDef* option = nullptr;
    std::optional<std::string> inline_value;
    std::string shown = a;
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      // Splits at the first '=', so --name=a=b gives the value "a=b", and --name= gives an empty
      // value, which still counts as given.
      const auto eq = name.find('=');
      if (eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
        shown = "--" + name;
      }
      option = find_long(known, name);
    } else {
      // -j 2 or, as make, xargs and ctest read it, -j2: the rest of a one-letter option that
      // takes a value is its value.
      option = find_short(known, a[1]);
      if (option != nullptr && a.size() > 2) {
        if (option->takes_value) {
          inline_value = a.substr(2);
          shown = a.substr(0, 2);
        } else {
          option = nullptr;  // no bundles of flags: -xv is no option
        }
      }
    }
    if (option == nullptr) throw UsageError("unknown option " + shown);
    // The long name is the key, so a short and a long form of one option also collide here.
    if (out.value(option->name)) throw UsageError("option --" + option->name + " given twice");
    if (!option->takes_value) {
      if (inline_value) throw UsageError("option --" + option->name + " takes no value");
      // The empty text only makes the key exist, which is what flag() tests.
      out.set(option->name, "");
      continue;
    }
    if (inline_value) {
      out.set(option->name, *inline_value);
    } else {
      if (i + 1 >= args.size()) throw UsageError("option " + shown + " needs a value");
      // Takes the next argument whatever it looks like, so "--limit -5" passes -5 on as the value.
      out.set(option->name, args[++i]);
    }
  }
  return out;
}

void expect_positionals(const ParsedArgs& args, std::size_t count, const std::string& what) {
  if (args.positionals.size() < count) throw UsageError("missing argument: expected " + what);
  if (args.positionals.size() > count) {
    throw UsageError("unexpected argument '" + args.positionals[count] + "': expected " + what);
  }
}

double parse_double_option(const std::string& option, const std::string& text) {
  const std::optional<double> v = parse_decimal(text);
  if (!v) throw UsageError("option --" + option + ": '" + text + "' is not a finite number");
  return *v;
}

long long parse_integer_option(const std::string& option, const std::string& text) {
  long long v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  // Text left over ("12x") and numbers out of range both fail here.
  if (ec != std::errc() || end != last || first == last) {
    throw UsageError("option --" + option + ": '" + text + "' is not an integer");
  }
  return v;
}

}  // namespace linex::util
