// linex-util campaign init: lays out a campaign, one run directory per window, and its manifest.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/campaign_layout.h"
#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/program_output.h"
#include "linex-util/campaign/windows.h"
#include "linex-util/commands/campaign_command_option.h"
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/window_options.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util campaign init DIR --list FILE (--wlbeg NM --wlend NM --step NM --resolution R\n"
    "                                    | --windows FILE.csv [--resolution R])\n"
    "                                    [--vacuum] [--command 'CMD'] [--force]\n"
    "\n"
    "Lays out the campaign DIR: one run directory DIR/runs/NNNNNN/ per window, holding the run\n"
    "header fort.93 as 'linex-util init' writes it (NLINES 0), empty line files fort.12 and\n"
    "fort.14, and fort.11, a symbolic link to the line list's absolute name (no copy: one file\n"
    "however many runs). The manifest DIR/campaign.manifest lists the runs and their windows, and\n"
    "the list's size, modification time and SHA-256 (read through once, here): run and submit\n"
    "refuse a list that changed, and each outcome records the digest. A list that is no whole\n"
    "number of 16-byte records (cut short) is refused. Without --command it records the linex\n"
    "the runs start: the one in linex-util's own directory, else the one the build tree that made\n"
    "this linex-util built, else the first on PATH; a directory, or a program whose --version\n"
    "does not print 'linex VERSION', is never taken.\n"
    "\n"
    "  --list FILE          the packed line list (from 'linex-util pack')\n"
    "  --windows FILE.csv   one window per row: wlbeg_nm,wlend_nm and optionally resolution and\n"
    "                       vacuum (0 or 1, air or vacuum); a first row naming the columns may set\n"
    "                       their order; blank rows and rows starting with # are skipped\n"
    "  --wlbeg NM --wlend NM --step NM\n"
    "                       the range WLBEG..WLEND split into adjacent windows STEP nm wide (a\n"
    "                       last piece of at most 1e-9 STEP, what rounding leaves of a whole number\n"
    "                       of steps, widens the window before it instead)\n"
    "  --resolution R       resolving power of every window; required with --step, and with\n"
    "                       --windows when a row gives none (it then applies to those rows)\n"
    "  --vacuum             vacuum wavelengths (with --windows, of the rows that do not say);\n"
    "                       default air\n"
    "  --command 'CMD'      the shell command line every run executes in place of linex (it may\n"
    "                       chain the pipeline's steps), kept in the manifest for run and submit\n"
    "  --force              lay out DIR although it exists: runs that hold output are kept as they\n"
    "                       are (their window, list and command must be the same) when it was made\n"
    "                       from a list of the same content, the others laid out anew, each under\n"
    "                       its claim; refused, changing nothing, while a worker holds a run, or\n"
    "                       when a run directory or DIR/runs is a symbolic link or a run to remove\n"
    "                       holds files the campaign did not make. A stopped --force is completed\n"
    "                       by giving it again; the other commands refuse the campaign until then\n"
    "\n"
    "Runs are numbered in wavelength order, whatever order the CSV lists its windows in. Windows\n"
    "may touch but not overlap; a reversed window, an overlap, a missing list or a CSV that cannot\n"
    "be read is an error and changes nothing. Exit status 0, 1 on bad data, 2 on bad usage.\n";

// run_init also reads wlbeg, wlend, resolution and vacuum, which are not in the list added here:
// they have to come from window_option_defs.
std::vector<OptionDef> init_options() {
  std::vector<OptionDef> options = window_option_defs();
  options.insert(options.end(),
                 {{"list", true}, {"windows", true}, {"step", true}, {"command", true}, {"force", false}});
  return options;
}

// The windows --wlbeg, --wlend and --step split the range into, `names` naming each for
// messages ("window 3").
std::vector<CampaignWindow> windows_by_step_option(const ParsedArgs& args, double resolution, bool vacuum,
                                                   std::vector<std::string>& names) {
  const WavelengthRange range = parse_wavelength_range(args);
  const double step = parse_double_option("step", args.required("step"));
  if (!(step > 0.0)) throw UsageError("option --step: must be greater than 0");
  check_wavelength_range(range);
  if ((range.wlend - range.wlbeg) / step > static_cast<double>(kMostRuns)) {
    throw UsageError("option --step: more than " + std::to_string(kMostRuns) + " windows");
  }
  std::vector<CampaignWindow> windows = windows_by_step(range.wlbeg, range.wlend, step, resolution, vacuum);
  for (std::size_t k = 0; k < windows.size(); ++k) names.push_back("window " + std::to_string(k + 1));
  return windows;
}

void run_init(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, init_options());
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  const std::string list = absolute_name(args.required("list"));
  require_name_on_one_line(dir, "directory", "cannot lay out a campaign");
  require_name_on_one_line(list, "line list", "cannot lay out a campaign");
  std::optional<double> resolution;
  if (const auto v = args.value("resolution")) {
    resolution = parse_resolution(*v);
    check_resolution(*resolution);
  }
  const bool vacuum = args.flag("vacuum");
  const bool by_step = args.flag("wlbeg") || args.flag("wlend") || args.flag("step");
  if (args.flag("windows") == by_step) {
    throw UsageError("give either --windows FILE.csv or --wlbeg, --wlend and --step");
  }
  // Windows by step have no rows to take their resolution from.
  if (by_step && !resolution) throw UsageError("missing option --resolution");
  Manifest m;
  m.list = list;
  m.command = command_option(args);
  if (!m.command) {
    // Resolved once, here, so that every run of the campaign, on whichever node, starts the same
    // linex.
    m.linex = default_linex();
    require_name_on_one_line(*m.linex, "linex program", "cannot lay out a campaign");
  }
  std::vector<std::string> names;
  if (by_step) {
    m.windows = windows_by_step_option(args, *resolution, vacuum, names);
  } else {
    const std::string csv = args.required("windows");
    m.windows = windows_from_csv(read_small_file(csv, kListingFile), csv, resolution, vacuum, &names);
  }
  if (m.windows.size() > kMostRuns) throw DataError("more than " + std::to_string(kMostRuns) + " windows");
  check_windows(m.windows, names);
  sort_windows(m.windows, names);
  m.stamp = stamp_of(list);
  require_whole_records(list, m.stamp.size);
  // Hashed once, here: a run checks the list's size, time and identity, and never reads it through.
  m.list_sha256 = list_sha256(list, m.stamp);
  const LayoutResult laid = lay_out_campaign(dir, m, args.flag("force"));
  for (const std::string& run : laid.reset) {
    std::printf("run %s: its output was made from a line list of other content than %s now holds: laid out anew\n",
                run.c_str(), m.list.c_str());
  }
  std::string kept;
  if (laid.kept > 0) kept += ", " + counted(laid.kept, "run") + " with output kept as they were";
  if (!laid.reset.empty()) kept += ", " + counted(laid.reset.size(), "run") + " with output of another list laid out anew";
  std::printf("laid out %s in %s: %s..%s nm, line list %s (%llu bytes)%s\n",
              counted(m.windows.size(), "run").c_str(), dir.c_str(), shortest(m.windows.front().wlbeg).c_str(),
              shortest(m.windows.back().wlend).c_str(), m.list.c_str(),
              static_cast<unsigned long long>(m.stamp.size), kept.c_str());
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern first.
// The declaration in campaign_commands.h, included above, is what lets the subcommand table refer
// to this one.
const Command kCampaignInitCommand = {"init", "lay out a campaign's runs and its manifest", kHelp, run_init};

}  // namespace linex::util
