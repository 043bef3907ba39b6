// The subcommands of `linex-util campaign`, one file each; campaign_command.cpp picks one by its
// name. They report as the campaign command does (main.cpp): "linex-util campaign: ...".
#pragma once

#include "linex-util/commands/commands.h"

namespace linex::util {

extern const Command kCampaignInitCommand;
extern const Command kCampaignRunCommand;
extern const Command kCampaignSubmitCommand;
extern const Command kCampaignStatusCommand;

}  // namespace linex::util
