// The command a campaign's runs execute, kept in its manifest by `campaign init --command` (none:
// linex): `campaign run` and `submit` use it, and refuse another --command unless
// --command-changed, so that a campaign never mixes runs of two commands unnoticed.
#pragma once

#include <optional>
#include <string>

#include "linex-util/campaign/manifest.h"
#include "linex-util/commands/command_line.h"

namespace linex::util {

// The --command given, or nothing. UsageError for an empty one (it would run nothing and count as
// done) and for one with a line break (the manifest and the outcomes keep it on one line).
std::optional<std::string> command_option(const ParsedArgs& args);

struct CampaignCommand {
  std::optional<std::string> line;  // the shell command line the runs execute; none: linex
  bool other = false;               // not the campaign's own (--command-changed): outcomes record it
};

// The command the runs of the campaign `m` in `dir` execute, given --command `given` and
// --command-changed `changed`. DataError for a --command other than the campaign's without
// --command-changed; UsageError for --command-changed without --command.
CampaignCommand campaign_command(const Manifest& m, const std::optional<std::string>& given, bool changed,
                                 const std::string& dir);

}  // namespace linex::util
