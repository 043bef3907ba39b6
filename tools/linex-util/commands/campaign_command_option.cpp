/*
 * Settles which command line the runs execute. command_option tests the text of the option by
 * itself, and campaign_command then weighs it against the manifest's command.
 */
#include "linex-util/commands/campaign_command_option.h"

#include "linex-util/common/errors.h"

namespace linex::util {

std::optional<std::string> command_option(const ParsedArgs& args) {
  std::optional<std::string> command = args.value("command");
  if (!command) return command;
  if (command->find_first_not_of(" \t") == std::string::npos) {
    throw UsageError("option --command: empty; a run would execute nothing and count as done");
  }
  if (command->find_first_of("\n\r") != std::string::npos) {
    throw UsageError("option --command: holds a line break; the campaign keeps its command on one line: join the "
                     "steps with ';' or '&&', or put them in a script");
  }
  return command;
}

CampaignCommand campaign_command(const Manifest& m, const std::optional<std::string>& given, bool changed,
                                 const std::string& dir) {
  if (changed && !given) throw UsageError("--command-changed goes with --command");
  // A --command equal to the stored one is no change, even with --command-changed. In a campaign
  // laid out without a command, m.command is empty and equals no given text, so --command 'linex'
  // counts as another command there.
  if (!given || given == m.command) return {m.command, false};
  if (!changed) {
    const std::string own = m.command ? "'" + *m.command + "'" : "linex (it was laid out without --command)";
    throw DataError("the campaign " + dir + " runs " + own + ", not '" + *given +
                    "': its runs would mix two commands. Give --command-changed to run the runs still to come "
                    "with the new command (each outcome then records it), or leave --command out");
  }
  return {given, true};
}

}  // namespace linex::util
