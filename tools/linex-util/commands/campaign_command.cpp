// linex-util campaign: a wide synthesis as many runs, one directory and window each, laid out,
// run on this machine or as Slurm job arrays, resumed and reported. Each subcommand is a file of
// its own (campaign_commands.h).
#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util campaign init DIR --list FILE (--wlbeg NM --wlend NM --step NM --resolution R\n"
    "                                    | --windows FILE.csv [--resolution R])\n"
    "                                    [--vacuum] [--command 'CMD'] [--force]\n"
    "       linex-util campaign run DIR [-j N] [--wait] [--task K --tasks T] [--runs FILE]\n"
    "                                   [--command 'CMD' [--command-changed]] [--list-changed-ok]\n"
    "                                   [--stop-grace S]\n"
    "       linex-util campaign submit DIR --slurm [--runs-per-task K] [--max-array N] [--dry-run]\n"
    "                                      [--command 'CMD' [--command-changed]] [--list-changed-ok]\n"
    "                                      [-- SBATCH-OPTIONS...]\n"
    "       linex-util campaign status DIR [--verify] [--csv]\n"
    "\n"
    "A campaign is a synthesis over many windows, one run of the pipeline each, in DIR/runs/NNNNNN/.\n"
    "Every run links to the one line list; a run's outcome (exit status, wall time, lines written,\n"
    "CRC-32 of fort.12 and fort.14) is the file campaign.outcome in its own directory, put into\n"
    "place once its files are on disk. A run is done once that file says exit 0 over the line files\n"
    "it records: run and submit pass over done runs, so a killed campaign is resumed by running or\n"
    "submitting it again.\n"
    "'linex-util campaign COMMAND --help' describes each command.\n";

// run_campaign searches this table by name. A new subcommand needs an entry here, a declaration in
// campaign_commands.h, and its name in the two usage messages below, which are written by hand.
constexpr const Command* kSubcommands[] = {&kCampaignInitCommand, &kCampaignRunCommand, &kCampaignSubmitCommand,
                                           &kCampaignStatusCommand};

void run_campaign(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("missing command: init, run, submit or status");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, stdout);
    return;
  }
  for (const Command* s : kSubcommands) {
    if (args[0] == s->name) {
      try {
        s->run({args.begin() + 1, args.end()});
      } catch (const UsageError& e) {
        throw UsageError(e.what(), std::string("campaign ") + s->name);
      }
      return;
    }
  }
  throw UsageError("unknown command '" + args[0] + "': init, run, submit or status");
}

}  // namespace

const Command kCampaignCommand = {"campaign", "lay out, run (here or on Slurm), resume and report many runs",
                                  kHelp, run_campaign};

}  // namespace linex::util
