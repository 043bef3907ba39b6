// linex-util campaign status: where each run of a campaign stands.
#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

namespace {

// Reads the manifest, asks run_status for the state of each window's run in order, and reports the
// result as CSV rows or as a count line followed by the problems found. CSV rows go out while the
// runs are being read, whereas the plain report collects its problem lines first because the
// totals stand above them. The conditions that make the command fail are tested after the report
// is printed, so the reader gets the full picture along with the error. Nothing here changes the
// campaign.
constexpr const char* kHelp =
    "usage: linex-util campaign status DIR [--verify] [--csv]\n"
    "\n"
    "Counts the runs that are done, failed, running (a worker holds them, or a linex started by\n"
    "hand holds the run lock on their files) and pending (not started, or killed or stopped), and\n"
    "damaged when there are any, and prints one line per failed or damaged run (and per run a linex\n"
    "started by hand holds): its number, window, how it ended and the first line of its standard\n"
    "error, or what is wrong. --csv prints one row per run instead:\n"
    "run,wlbeg_nm,wlend_nm,state,end,wall_seconds,lines,error. Control bytes and bytes that are\n"
    "not UTF-8 in what a run wrote are shown as \\xNN, in both forms.\n"
    "\n"
    "A run is done when its outcome (campaign.outcome) says exit 0 and its line files fort.12 and\n"
    "fort.14 and its header fort.93 still have the sizes the outcome records; --verify reads them\n"
    "through and compares their CRC-32s too. A run is damaged when its outcome is not one (garbage,\n"
    "not a regular file, over 64 KiB), names another run, window or line list than the manifest\n"
    "gives the run, or a done run's files are no longer those it records: it is not done, and\n"
    "'linex-util campaign run' (with --verify for what only --verify finds) puts it back to its\n"
    "start and runs it again.\n"
    "\n"
    "  --verify   compare the CRC-32s of each done run's files with its outcome too, and the line\n"
    "             list's SHA-256 with the manifest's (exit status 1 when it differs)\n"
    "  --csv      one row per run; a damaged run's error column says what is wrong\n"
    "\n"
    "Exit status 0 only when every run is done; 1 otherwise; 2 on bad usage.\n";

// With --verify: DataError when the list's content is no longer the one the manifest's SHA-256
// names, whatever its size and time say (a manifest without one is not compared).
void require_list_content(const Manifest& m, const std::string& dir) {
  // Returns quietly when the manifest has no checksum, so such a campaign can still pass --verify
  // on the state of its runs.
  if (!m.list_sha256) return;
  // A fresh stamp is taken because the manifest's may no longer fit the file; the hash is asked
  // for the list as it stands now.
  const ListStamp now = stamp_of(m.list);
  const std::string found = list_sha256(m.list, now);
  if (found == *m.list_sha256) return;
  throw DataError("the line list " + m.list + " is not the one 'campaign init' laid out " + dir +
                  " with: its SHA-256 is " + found + ", the manifest says " + *m.list_sha256 +
                  "; the runs done read the old list");
}

// One line of the plain report for a run that is not done as it should be.
std::string problem_line(const char* what, std::size_t k, const CampaignWindow& w, const std::string& text) {
  std::string line = what;
  // Pads the word to nine columns so that the run names line up: "failed" gets three spaces,
  // "damaged" and "running" two. A word of nine letters or more would touch the run name or be cut
  // off, so a new one has to be shorter.
  line.resize(9, ' ');
  return line + run_name(k) + "  " + window_text(w) + "  " + text;
}

// The CSV's first line: its column names.
void print_csv_heading() {
  // The separator starts empty and becomes a comma after the first name, so the line has no comma
  // at either end.
  const char* separator = "";
  for (const char* column : campaign_words::kStatusColumns) {
    std::printf("%s%s", separator, column);
    separator = ",";
  }
  std::printf("\n");
}

// Takes the runs in window order, which is also the order of the CSV rows and of the problem
// lines. Returning normally means success; an incomplete campaign is reported by throwing
// DataError at the end.
void run_status_command(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"csv", false}, {"verify", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  const Manifest m = read_manifest(dir);
  const bool csv = args.flag("csv");
  // Passed to run_status for each run, and used again below for the advice on damaged runs and for
  // the check of the list's content.
  const Verify how = args.flag("verify") ? Verify::kChecksums : Verify::kSizes;
  // One counter per state, indexed by the enum's value, so kRunProgressCount has to exceed the
  // largest value in RunProgress. The initializer sets them all to zero.
  std::size_t counts[kRunProgressCount] = {};
  std::vector<std::string> problems;
  if (csv) print_csv_heading();
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const CampaignWindow& w = m.windows[k];
    const RunStatus s = run_status(run_paths(dir, k), m, k, how);
    ++counts[static_cast<int>(s.state)];
    // An outcome may be present although the run is now running or pending, and it then does not
    // describe the current state. The end, time and line columns are filled from it for the other
    // states, and stay empty when there is no outcome.
    const bool ended = s.outcome && s.state != RunProgress::kRunning && s.state != RunProgress::kPending;
    // Damage comes first because a damaged run can have an outcome too, and the reason for the
    // damage is what matters then. A damaged run without an outcome still gets its error column
    // filled, while its end, time and line columns are empty.
    const std::string error = s.state == RunProgress::kDamaged ? s.damage : ended ? s.outcome->error : std::string();
    if (csv) {
      static_assert(std::size(campaign_words::kStatusColumns) == 8, "a value for each column of the heading");
      // The arguments must keep the order of kStatusColumns: the assertion above checks how many
      // columns there are, not which value stands in which. The error is made printable first and
      // then quoted for CSV, so the quoting applies to the text that is really written.
      std::printf("%s,%s,%s,%s,%s,%s,%s,%s\n", run_name(k).c_str(), shortest(w.wlbeg).c_str(),
                  shortest(w.wlend).c_str(), state_name(s.state), ended ? s.outcome->end_text().c_str() : "",
                  ended ? fixed(s.outcome->wall_seconds, 3).c_str() : "",
                  ended ? std::to_string(s.outcome->lines).c_str() : "", csv_field(printable(error)).c_str());
    } else if (s.state == RunProgress::kFailed) {
      // The error is the run's own standard error: its control bytes are written out.
      problems.push_back(problem_line(
          "failed", k, w, s.outcome->end_text() + (s.outcome->error.empty() ? "" : ": " + printable(s.outcome->error))));
    } else if (s.state == RunProgress::kDamaged) {
      // What --verify finds, plain `run` may not (a changed byte keeps a file's size): the advice
      // names the form of `run` that finds it too; a run directory that is none is laid out anew.
      const bool directory = s.damage.starts_with(campaign_words::damage::kDirectoryShown);
      // The advice repeats --verify when this command was given it, since a plain run compares
      // sizes and could pass over a run whose damage shows in the checksums alone.
      problems.push_back(problem_line("damaged", k, w,
                                      printable(s.damage) +
                                          (directory ? "; 'linex-util campaign init --force' lays it out again once "
                                                       "nothing else is in its place"
                                                     : "; 'linex-util campaign run" +
                                                           std::string(how == Verify::kChecksums ? " --verify" : "") +
                                                           "' puts it back to its start and runs it again")));
    } else if (s.state == RunProgress::kRunning && !s.held_by.empty()) {
      // Reached when held_by names a holder. Other running runs appear in the count but get no
      // line, because there is nothing to add about them.
      problems.push_back(problem_line("running", k, w, s.held_by));
    }
  }
  // Applies the same cast as the loop that fills the array, so both sides agree on the index of a
  // state.
  const auto count = [&](RunProgress p) { return counts[static_cast<int>(p)]; };
  const std::size_t done = count(RunProgress::kDone);
  if (!csv) {
    // The count line keeps its shape; the damaged count joins it only when there are damaged runs.
    std::printf("campaign %s: %s: %zu done, %zu failed, %zu running, %zu pending", dir.c_str(),
                counted(m.windows.size(), "run").c_str(), done, count(RunProgress::kFailed),
                count(RunProgress::kRunning), count(RunProgress::kPending));
    // Left out when zero, unlike the four counts before it.
    if (count(RunProgress::kDamaged) > 0) std::printf(", %zu damaged", count(RunProgress::kDamaged));
    std::printf("\n");
    for (const std::string& f : problems) std::printf("%s\n", f.c_str());
    // In the plain report a changed list is a note and does not by itself make the command fail,
    // so the exception is caught here. The CSV form skips the check, which keeps its output to the
    // heading and the rows.
    try {
      require_list_unchanged(m, dir);
    } catch (const DataError& e) {
      std::printf("note     %s\n", printable(e.what()).c_str());
    }
  }
  // Comes before the test for runs not done, so when both conditions hold the error names the
  // changed list. Unlike the note above, this exception is not caught here and applies to the CSV
  // form too.
  if (how == Verify::kChecksums) require_list_content(m, dir);
  // The subtraction cannot wrap, since the loop adds one state per window and done is therefore at
  // most the number of windows.
  if (done != m.windows.size()) {
    throw DataError(std::to_string(m.windows.size() - done) + " of " + counted(m.windows.size(), "run") +
                    " not done");
  }
}

}  // namespace

const Command kCampaignStatusCommand = {"status", "count a campaign's runs by where they stand", kHelp,
                                        run_status_command};

}  // namespace linex::util
