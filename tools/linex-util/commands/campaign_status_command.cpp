// linex-util campaign status: where each run of a campaign stands.
#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util campaign status DIR [--csv]\n"
    "\n"
    "Counts the runs that are done, failed, running (a worker holds them) and pending (not started,\n"
    "or killed or stopped), and prints one line per failed run: its number, window, how it ended\n"
    "and the first line of its standard error. --csv prints one row per run instead:\n"
    "run,wlbeg_nm,wlend_nm,state,end,wall_seconds,lines,error.\n"
    "\n"
    "Exit status 0 only when every run is done; 1 otherwise; 2 on bad usage.\n";

void run_status_command(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"csv", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  const Manifest m = read_manifest(dir);
  const bool csv = args.flag("csv");
  std::size_t counts[4] = {0, 0, 0, 0};
  std::vector<std::string> failures;
  if (csv) std::printf("run,wlbeg_nm,wlend_nm,state,end,wall_seconds,lines,error\n");
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const CampaignWindow& w = m.windows[k];
    const RunStatus s = run_status(run_paths(dir, k));
    ++counts[static_cast<int>(s.state)];
    const bool ended = s.outcome && (s.state == RunProgress::kDone || s.state == RunProgress::kFailed);
    if (csv) {
      std::printf("%s,%s,%s,%s,%s,%s,%s,%s\n", run_name(k).c_str(), shortest(w.wlbeg).c_str(),
                  shortest(w.wlend).c_str(), state_name(s.state), ended ? s.outcome->end_text().c_str() : "",
                  ended ? fixed(s.outcome->wall_seconds, 3).c_str() : "",
                  ended ? std::to_string(s.outcome->lines).c_str() : "",
                  ended ? csv_field(s.outcome->error).c_str() : "");
    } else if (s.state == RunProgress::kFailed) {
      failures.push_back("failed   " + run_name(k) + "  " + window_text(w) + "  " + s.outcome->end_text() +
                         (s.outcome->error.empty() ? "" : ": " + s.outcome->error));
    }
  }
  const std::size_t done = counts[static_cast<int>(RunProgress::kDone)];
  if (!csv) {
    std::printf("campaign %s: %s: %zu done, %zu failed, %zu running, %zu pending\n", dir.c_str(),
                counted(m.windows.size(), "run").c_str(), done, counts[static_cast<int>(RunProgress::kFailed)],
                counts[static_cast<int>(RunProgress::kRunning)], counts[static_cast<int>(RunProgress::kPending)]);
    for (const std::string& f : failures) std::printf("%s\n", f.c_str());
    try {
      require_list_unchanged(m, dir);
    } catch (const DataError& e) {
      std::printf("note     %s\n", e.what());
    }
  }
  if (done != m.windows.size()) {
    throw DataError(std::to_string(m.windows.size() - done) + " of " + counted(m.windows.size(), "run") +
                    " not done");
  }
}

}  // namespace

const Command kCampaignStatusCommand = {"status", "count a campaign's runs by where they stand", kHelp,
                                        run_status_command};

}  // namespace linex::util
