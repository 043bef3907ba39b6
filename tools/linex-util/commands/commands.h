// The subcommands. Each takes its arguments (without the subcommand's name), prints to standard
// output, and fails by throwing UsageError or DataError.
#pragma once

#include <string>
#include <vector>

namespace linex::util {

struct Command {
  const char* name;
  const char* summary;  // one line for `linex-util help`
  const char* help;     // the full text of `linex-util NAME --help`
  void (*run)(const std::vector<std::string>& args);
};

extern const Command kInitCommand;
extern const Command kPackCommand;
extern const Command kDumpCommand;
extern const Command kPlotCommand;
extern const Command kCheckCommand;
extern const Command kRepairCommand;
extern const Command kSourcesCommand;
extern const Command kCampaignCommand;

}  // namespace linex::util
