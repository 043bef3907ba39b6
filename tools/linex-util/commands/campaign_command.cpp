// linex-util campaign: a wide synthesis as many runs, one directory and window each, laid out,
// run on this machine or as Slurm job arrays, resumed and reported.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "files/stop_request.h"
#include "linex-util/campaign/local_pool.h"
#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/program_output.h"
#include "linex-util/campaign/run_claim.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/campaign/slurm_array.h"
#include "linex-util/campaign/windows.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/progress.h"
#include "linex-util/common/system_message.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/small_file.h"

extern char** environ;

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util campaign init DIR --list FILE (--windows FILE.csv | --wlbeg NM --wlend NM --step NM)\n"
    "                                    [--resolution R] [--vacuum] [--force]\n"
    "       linex-util campaign run DIR [-j N] [--command 'CMD'] [--task K --tasks T] [--runs FILE]\n"
    "                                   [--list-changed-ok]\n"
    "       linex-util campaign submit DIR --slurm [--runs-per-task K] [--max-array N] [--dry-run]\n"
    "                                      [--command 'CMD'] [--list-changed-ok] [-- SBATCH-OPTIONS...]\n"
    "       linex-util campaign status DIR [--csv]\n"
    "\n"
    "A campaign is a synthesis over many windows, one run of the pipeline each, in DIR/runs/NNNNNN/.\n"
    "Every run links to the one line list; a run's outcome (exit status, wall time, lines written,\n"
    "CRC-32 of fort.12 and fort.14) is the file campaign.outcome in its own directory, put into\n"
    "place once its files are on disk. A run is done once that file says exit 0: run and submit\n"
    "pass over done runs, so a killed campaign is resumed by running or submitting it again.\n"
    "'linex-util campaign COMMAND --help' describes each command.\n";

constexpr const char* kInitHelp =
    "usage: linex-util campaign init DIR --list FILE (--windows FILE.csv | --wlbeg NM --wlend NM --step NM)\n"
    "                                    [--resolution R] [--vacuum] [--force]\n"
    "\n"
    "Lays out the campaign DIR: one run directory DIR/runs/NNNNNN/ per window, holding the run\n"
    "header fort.93 as 'linex-util init' writes it (NLINES 0), empty line files fort.12 and\n"
    "fort.14, and fort.11, a symbolic link to the line list's absolute name (no copy: one file\n"
    "however many runs). The manifest DIR/campaign.manifest lists the runs and their windows, and\n"
    "the list's size and modification time: run and submit refuse a list that changed.\n"
    "\n"
    "  --list FILE          the packed line list (from 'linex-util pack')\n"
    "  --windows FILE.csv   one window per row: wlbeg_nm,wlend_nm and optionally resolution and\n"
    "                       vacuum (0 or 1, air or vacuum); a first row naming the columns may set\n"
    "                       their order; blank rows and rows starting with # are skipped\n"
    "  --wlbeg NM --wlend NM --step NM\n"
    "                       the range WLBEG..WLEND split into adjacent windows STEP nm wide\n"
    "  --resolution R       resolving power of every window (of those rows of the CSV that give none)\n"
    "  --vacuum             vacuum wavelengths (of those rows that do not say); default air\n"
    "  --force              lay out DIR although it exists: runs that hold output are kept as they\n"
    "                       are (their window and list must be the same), the others laid out anew\n"
    "\n"
    "Windows may touch but not overlap; a reversed window, an overlap, a missing list or a CSV\n"
    "that cannot be read is an error and changes nothing. Exit status 0, 1 on bad data, 2 on bad\n"
    "usage.\n";

constexpr const char* kRunHelp =
    "usage: linex-util campaign run DIR [-j N] [--command 'CMD'] [--task K --tasks T] [--runs FILE]\n"
    "                                   [--list-changed-ok]\n"
    "\n"
    "Runs the campaign's pending and failed runs on this machine, N at a time (default 1), each in\n"
    "its own directory with its standard output and error in campaign.out and campaign.err. A run\n"
    "is linex (the one beside linex-util, else the first on PATH) or, with --command, the shell\n"
    "command line CMD run by /bin/sh, which may chain the pipeline's steps. The runs get the\n"
    "environment of this command without FORT11, FORT12, FORT14 and FORT93, and LINEX_CAMPAIGN_RUN\n"
    "holding the run's number.\n"
    "\n"
    "Done runs are passed over; a run another worker holds (its claim, campaign.lock, is locked) is\n"
    "passed over and reported as running. A run that failed or was killed is first put back to its\n"
    "start: the line files cut back as 'linex-util repair' cuts them, the header written back as\n"
    "laid out. SIGTERM, SIGINT or SIGHUP stop it: no run starts, the running ones get SIGTERM and\n"
    "keep no outcome.\n"
    "\n"
    "  -j N                runs at a time on this machine\n"
    "  --command 'CMD'     the shell command line each run executes, in place of linex\n"
    "  --task K --tasks T  only the K-th (from 0) of T equal shares of the runs: what an array task runs\n"
    "  --runs FILE         only the runs FILE names, one number a line (what submit writes)\n"
    "  --list-changed-ok   go on although the line list changed since init\n"
    "\n"
    "Exit status 0 when no run of the share failed, 1 when one did or the campaign cannot run,\n"
    "2 on bad usage; a stop signal ends it by that signal.\n";

constexpr const char* kSubmitHelp =
    "usage: linex-util campaign submit DIR --slurm [--runs-per-task K] [--max-array N] [--dry-run]\n"
    "                                      [--command 'CMD'] [--list-changed-ok] [-- SBATCH-OPTIONS...]\n"
    "\n"
    "Submits the runs that are not done as Slurm job arrays, one array task per K runs (default 1).\n"
    "Writes DIR/slurm/NNNN/array.sh (each task runs 'linex-util campaign run DIR --task I --tasks T'\n"
    "over its share of the runs listed in DIR/slurm/NNNN/runs) and submits it with sbatch; the\n"
    "tasks' logs go to DIR/slurm/logs/%A_%a.log. When there are more tasks than the site's\n"
    "MaxArraySize (from 'scontrol show config', or --max-array), it submits several arrays. It\n"
    "prints the job ids, and keeps them in DIR/slurm/NNNN/jobs. Submitting again submits only what\n"
    "is not done; a run submitted twice still runs once.\n"
    "\n"
    "  --slurm              submit to Slurm (the one scheduler supported)\n"
    "  --runs-per-task K    runs per array task\n"
    "  --max-array N        tasks per array at most, in place of the site's MaxArraySize\n"
    "  --dry-run            print the script and the sbatch commands; submit and write nothing\n"
    "  --command 'CMD'      what each run executes, as for 'campaign run'\n"
    "  --list-changed-ok    go on although the line list changed since init\n"
    "  -- SBATCH-OPTIONS    given to sbatch as they are (e.g. -- --time=1:00:00 --cpus-per-task=4;\n"
    "                       each task then runs as many runs at a time as it has CPUs)\n"
    "\n"
    "Exit status 0, 1 when sbatch is missing or refuses, 2 on bad usage.\n";

constexpr const char* kStatusHelp =
    "usage: linex-util campaign status DIR [--csv]\n"
    "\n"
    "Counts the runs that are done, failed, running (a worker holds them) and pending (not started,\n"
    "or killed or stopped), and prints one line per failed run: its number, window, how it ended\n"
    "and the first line of its standard error. --csv prints one row per run instead:\n"
    "run,wlbeg_nm,wlend_nm,state,end,wall_seconds,lines,error.\n"
    "\n"
    "Exit status 0 only when every run is done; 1 otherwise; 2 on bad usage.\n";

constexpr std::size_t kMostRuns = 1'000'000;
constexpr long long kMostJobs = 1024;

bool is_run_name(const std::string& name) {
  if (name.size() != 6) return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string window_text(const CampaignWindow& w) { return shortest(w.wlbeg) + ".." + shortest(w.wlend) + " nm"; }

// ---- init

void lay_out(const std::string& dir, const Manifest& m, bool force) {
  std::vector<bool> keep(m.windows.size(), false);
  std::vector<std::size_t> remove;
  if (path_exists(dir)) {
    if (!force) throw DataError(dir + " exists; give --force to lay it out again (runs that hold output are kept)");
    std::vector<std::string> names;
    const std::string runs_dir = dir + "/runs";
    if (path_exists(runs_dir)) names = directory_names(runs_dir);
    // Everything is checked before anything changes.
    for (const std::string& name : names) {
      if (!is_run_name(name)) continue;
      const std::size_t k = static_cast<std::size_t>(std::stoul(name));
      const RunPaths run = run_paths(dir, k);
      if (claim_held(run.claim)) throw DataError("run " + name + " is running; nothing changed");
      const bool output = has_output(run);
      if (k < m.windows.size()) {
        if (output && !laid_out_for(run, m.windows[k], m.list)) {
          throw DataError("run " + name + " holds output of another window or list than the new layout gives it (" +
                          window_text(m.windows[k]) + ", " + m.list + "); move " + dir +
                          " away to lay out this campaign; nothing changed");
        }
        keep[k] = output;
      } else if (output) {
        throw DataError("run " + name + " holds output and has no window in the new layout; nothing changed");
      } else {
        remove.push_back(k);
      }
    }
  } else if (const int error = make_directory(dir); error != 0) {
    throw DataError("cannot create directory " + system_message(dir, error));
  }
  for (const std::size_t k : remove) remove_run(run_paths(dir, k));
  std::size_t kept = 0;
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    if (keep[k]) {
      ++kept;
    } else {
      lay_out_run(run_paths(dir, k), m.windows[k], m.list);
    }
  }
  // The runs' files reach the disk before the manifest, which makes them a campaign.
  FileSystemSync file_system(dir);
  int error = file_system.sync();
  if (error == 0) {
    OutputFile manifest(dir + "/" + kManifestName);
    manifest.write(manifest_text(m));
    manifest.commit();
    error = file_system.sync();
  }
  if (error != 0) throw DataError("cannot sync " + system_message(dir, error));
  std::printf("laid out %s in %s: %s..%s nm, line list %s (%llu bytes)%s\n",
              counted(m.windows.size(), "run").c_str(), dir.c_str(), shortest(m.windows.front().wlbeg).c_str(),
              shortest(m.windows.back().wlend).c_str(), m.list.c_str(),
              static_cast<unsigned long long>(m.stamp.size),
              kept > 0 ? (", " + counted(kept, "run") + " with output kept as they were").c_str() : "");
}

void run_init(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"list", true},
                                           {"windows", true},
                                           {"wlbeg", true},
                                           {"wlend", true},
                                           {"step", true},
                                           {"resolution", true},
                                           {"vacuum", false},
                                           {"force", false}});
  if (args.help) {
    std::fputs(kInitHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  const std::string list = absolute_name(args.required("list"));
  std::optional<double> resolution;
  if (const auto v = args.value("resolution")) {
    resolution = parse_double_option("resolution", *v);
    if (!(*resolution > 0.0)) throw UsageError("option --resolution: must be greater than 0");
  }
  const bool vacuum = args.flag("vacuum");
  const bool by_step = args.flag("wlbeg") || args.flag("wlend") || args.flag("step");
  if (args.flag("windows") == by_step) {
    throw UsageError("give either --windows FILE.csv or --wlbeg, --wlend and --step");
  }
  Manifest m;
  m.list = list;
  std::vector<std::string> names;
  if (by_step) {
    const double wlbeg = parse_double_option("wlbeg", args.required("wlbeg"));
    const double wlend = parse_double_option("wlend", args.required("wlend"));
    const double step = parse_double_option("step", args.required("step"));
    if (!resolution) throw UsageError("missing option --resolution");
    if (!(step > 0.0)) throw UsageError("option --step: must be greater than 0");
    if (!(wlbeg > 0.0)) throw UsageError("option --wlbeg: must be greater than 0");
    if (!(wlend > wlbeg)) throw UsageError("option --wlend: must be greater than --wlbeg");
    if ((wlend - wlbeg) / step > static_cast<double>(kMostRuns)) {
      throw UsageError("option --step: more than " + std::to_string(kMostRuns) + " windows");
    }
    m.windows = windows_by_step(wlbeg, wlend, step, *resolution, vacuum);
    for (std::size_t k = 0; k < m.windows.size(); ++k) names.push_back("window " + std::to_string(k + 1));
  } else {
    const std::string csv = args.required("windows");
    m.windows = windows_from_csv(read_small_file(csv, kListingFile), csv, resolution, vacuum, &names);
  }
  if (m.windows.size() > kMostRuns) throw DataError("more than " + std::to_string(kMostRuns) + " windows");
  check_windows(m.windows, names);
  m.stamp = stamp_of(list);
  lay_out(dir, m, args.flag("force"));
}

// ---- run

std::vector<std::size_t> runs_from_file(const std::string& path, const Manifest& m) {
  const std::string text = read_small_file(path, kListingFile);
  std::vector<std::size_t> runs;
  std::size_t at = 0, line_number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string name(trim(std::string_view(text).substr(at, end - at)));
    at = end + 1;
    ++line_number;
    if (name.empty()) continue;
    if (!is_run_name(name) || std::stoul(name) >= m.windows.size()) {
      throw DataError(path + ":" + std::to_string(line_number) + ": '" + name + "' is not a run of the campaign");
    }
    runs.push_back(std::stoul(name));
  }
  return runs;
}

// The environment of the runs: this process's, less the names of the four data files (a run
// uses the files of its own directory) and any LINEX_CAMPAIGN_RUN.
std::vector<std::string> run_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "FORT11" || name == "FORT12" || name == "FORT14" || name == "FORT93" || name == "LINEX_CAMPAIGN_RUN") {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

void print_summary(const std::string& dir, std::size_t share_runs, const PoolReport& r) {
  std::printf("campaign %s: %s: %zu done, %zu failed, %zu done before, %zu running elsewhere", dir.c_str(),
              counted(share_runs, "run").c_str(), r.done, r.failed, r.already_done, r.running_elsewhere);
  if (r.resumed > 0) std::printf(", %zu put back to their start", r.resumed);
  std::printf("; %s s\n", fixed(r.wall_seconds, 1).c_str());
  for (const Outcome& o : r.failures) {
    std::printf("failed   %s  %s..%s nm  %s%s%s\n", o.run.c_str(), shortest(o.wlbeg).c_str(), shortest(o.wlend).c_str(),
                o.end_text().c_str(), o.error.empty() ? "" : ": ", o.error.c_str());
  }
  if (r.stop_signal != 0) {
    std::printf("stopped by signal %d: the runs it stopped keep no outcome and run again next time\n", r.stop_signal);
  }
}

void run_run(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"jobs", true, 'j'},
                                           {"command", true},
                                           {"task", true},
                                           {"tasks", true},
                                           {"runs", true},
                                           {"list-changed-ok", false}});
  if (args.help) {
    std::fputs(kRunHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = absolute_name(args.positionals[0]);
  long long jobs = 1;
  if (const auto v = args.value("jobs")) jobs = parse_integer_option("jobs", *v);
  if (jobs < 1 || jobs > kMostJobs) throw UsageError("option -j: must be between 1 and " + std::to_string(kMostJobs));
  long long task = 0, tasks = 1;
  if (args.flag("task") != args.flag("tasks")) throw UsageError("--task and --tasks go together");
  if (args.flag("tasks")) {
    tasks = parse_integer_option("tasks", args.required("tasks"));
    task = parse_integer_option("task", args.required("task"));
    if (tasks < 1 || tasks > static_cast<long long>(kMostRuns)) {
      throw UsageError("option --tasks: must be between 1 and " + std::to_string(kMostRuns));
    }
    if (task < 0 || task >= tasks) throw UsageError("option --task: must be between 0 and " + std::to_string(tasks - 1));
  }
  const Manifest m = read_manifest(dir);
  if (!args.flag("list-changed-ok")) require_list_unchanged(m, dir);
  std::vector<std::size_t> all;
  if (const auto file = args.value("runs")) {
    all = runs_from_file(*file, m);
  } else {
    for (std::size_t k = 0; k < m.windows.size(); ++k) all.push_back(k);
  }
  const auto n = static_cast<unsigned long long>(all.size());
  const auto t = static_cast<unsigned long long>(tasks), k = static_cast<unsigned long long>(task);
  const std::vector<std::size_t> share(all.begin() + static_cast<std::ptrdiff_t>(k * n / t),
                                       all.begin() + static_cast<std::ptrdiff_t>((k + 1) * n / t));

  PoolOptions options;
  options.jobs = static_cast<unsigned>(jobs);
  if (const auto command = args.value("command")) {
    options.argv = {"/bin/sh", "-c", *command};
  } else {
    options.argv = {default_linex()};
  }
  options.env = run_environment();
  options.progress = standard_error_is_terminal();
  std::fflush(stdout);
  const PoolReport report = run_pool(dir, m, share, options);
  print_summary(dir, share.size(), report);
  if (report.stop_signal != 0) {
    std::fflush(stdout);
    end_by_signal(report.stop_signal);
  }
  if (report.failed > 0) {
    throw DataError(counted(report.failed, "run") + " failed; 'linex-util campaign status " + dir + "' lists them");
  }
}

// ---- submit

std::string run_list_text(const std::vector<std::size_t>& runs) {
  std::string text;
  for (const std::size_t k : runs) text += run_name(k) + "\n";
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  OutputFile f(path);
  f.write(text);
  f.commit();
}

// A new submission directory DIR/slurm/NNNN, numbered after the last; mkdir makes the claim on
// a number, so two submits at once never share one.
std::string new_submission(const std::string& dir) {
  for (const std::string& d : {dir + "/slurm", dir + "/slurm/logs"}) make_directory_if_missing(d);
  for (int number = 1; number < 10000; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", number);
    const std::string path = dir + "/slurm/" + name;
    const int error = make_directory(path);
    if (error == 0) return path;
    if (error != EEXIST) throw DataError("cannot create directory " + system_message(path, error));
  }
  throw DataError("no free submission number in " + dir + "/slurm");
}

void run_submit(const std::vector<std::string>& raw) {
  // What follows "--" goes to sbatch.
  std::vector<std::string> own = raw, sbatch_options;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == "--") {
      own.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(i));
      sbatch_options.assign(raw.begin() + static_cast<std::ptrdiff_t>(i + 1), raw.end());
      break;
    }
  }
  const ParsedArgs args = parse_args(own, {{"slurm", false},
                                           {"runs-per-task", true},
                                           {"max-array", true},
                                           {"dry-run", false},
                                           {"command", true},
                                           {"list-changed-ok", false}});
  if (args.help) {
    std::fputs(kSubmitHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  if (!args.flag("slurm")) throw UsageError("missing option --slurm (the one scheduler supported)");
  const std::string dir = absolute_name(args.positionals[0]);
  long long per_task = 1;
  if (const auto v = args.value("runs-per-task")) per_task = parse_integer_option("runs-per-task", *v);
  if (per_task < 1 || per_task > static_cast<long long>(kMostRuns)) {
    throw UsageError("option --runs-per-task: must be between 1 and " + std::to_string(kMostRuns));
  }
  std::optional<std::size_t> max_array;
  if (const auto v = args.value("max-array")) {
    const long long n = parse_integer_option("max-array", *v);
    if (n < 1 || n > static_cast<long long>(kMostRuns)) {
      throw UsageError("option --max-array: must be between 1 and " + std::to_string(kMostRuns));
    }
    max_array = static_cast<std::size_t>(n);
  }
  const bool dry_run = args.flag("dry-run");
  const Manifest m = read_manifest(dir);
  if (!args.flag("list-changed-ok")) require_list_unchanged(m, dir);

  std::vector<std::size_t> pending;
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    if (run_status(run_paths(dir, k)).state != RunProgress::kDone) pending.push_back(k);
  }
  if (pending.empty()) {
    std::printf("all %s of %s are done: nothing to submit\n", counted(m.windows.size(), "run").c_str(), dir.c_str());
    return;
  }
  const std::size_t k = static_cast<std::size_t>(per_task);
  const std::size_t tasks = (pending.size() + k - 1) / k;

  std::optional<std::string> sbatch;
  if (!dry_run) {
    sbatch = find_on_path("sbatch");
    if (!sbatch) throw DataError("sbatch not found on PATH: submit runs where Slurm's commands are; nothing submitted");
  }
  std::string max_array_source = "--max-array";
  if (!max_array) {
    max_array_source = "Slurm's default";
    max_array = kDefaultMaxArraySize;
    if (const auto scontrol = find_on_path("scontrol")) {
      const ProgramOutput config = run_program({*scontrol, "show", "config"});
      if (const auto v = config.exit_status == 0 ? max_array_size_of(config.out) : std::nullopt) {
        max_array = *v;
        max_array_source = "MaxArraySize";
      }
    }
  }
  const std::vector<ArrayPart> parts = split_into_arrays(tasks, *max_array);

  ArrayScript script;
  script.util = own_program();
  script.dir = dir;
  script.tasks = tasks;
  script.command = args.value("command");
  script.list_changed_ok = args.flag("list-changed-ok");
  const std::string submission = dry_run ? dir + "/slurm/NNNN" : new_submission(dir);
  script.runs_file = submission + "/runs";
  const std::string script_path = submission + "/array.sh";
  const std::string text = array_script_text(script);
  const auto sbatch_argv = [&](const ArrayPart& part) {
    std::vector<std::string> argv{sbatch ? *sbatch : "sbatch", "--parsable",
                                  "--array=0-" + std::to_string(part.tasks - 1), "--job-name=linex-campaign",
                                  "--output=" + dir + "/slurm/logs/%A_%a.log"};
    argv.insert(argv.end(), sbatch_options.begin(), sbatch_options.end());
    argv.push_back(script_path);
    argv.push_back(std::to_string(part.first_task));
    return argv;
  };
  std::printf("%s of %s not done: %s of up to %s each, in %s (at most %zu tasks each, %s)\n",
              counted(pending.size(), "run").c_str(), dir.c_str(), counted(tasks, "task").c_str(),
              counted(k, "run").c_str(), counted(parts.size(), "array").c_str(), *max_array, max_array_source.c_str());
  if (dry_run) {
    std::printf("--- %s\n%s---\n", script_path.c_str(), text.c_str());
    for (const ArrayPart& part : parts) {
      std::string line;
      for (const std::string& a : sbatch_argv(part)) line += (line.empty() ? "" : " ") + shell_quote(a);
      std::printf("%s\n", line.c_str());
    }
    std::printf("nothing submitted (--dry-run)\n");
    return;
  }
  write_file(script.runs_file, run_list_text(pending));
  write_file(script_path, text);
  std::string jobs;
  for (const ArrayPart& part : parts) {
    const ProgramOutput r = run_program(sbatch_argv(part));
    const std::string id(trim(r.out.substr(0, r.out.find_first_of(";\n"))));
    if (r.exit_status != 0 || id.empty()) {
      if (!jobs.empty()) write_file(submission + "/jobs", jobs);
      throw DataError("sbatch refused the array of tasks " + std::to_string(part.first_task) + ".." +
                      std::to_string(part.first_task + part.tasks - 1) + ": " + std::string(trim(r.err)) +
                      (jobs.empty() ? "; nothing submitted" : "; the arrays before it are submitted: " + jobs));
    }
    jobs += id + "\n";
    std::printf("submitted job %s: array tasks 0-%zu run shares %zu..%zu\n", id.c_str(), part.tasks - 1,
                part.first_task, part.first_task + part.tasks - 1);
  }
  write_file(submission + "/jobs", jobs);
  std::printf("logs in %s/slurm/logs; 'linex-util campaign status %s' shows how far it is\n", dir.c_str(), dir.c_str());
}

// ---- status

void run_status_command(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"csv", false}});
  if (args.help) {
    std::fputs(kStatusHelp, stdout);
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

struct Subcommand {
  const char* name;
  void (*run)(const std::vector<std::string>&);
};

constexpr Subcommand kSubcommands[] = {
    {"init", run_init}, {"run", run_run}, {"submit", run_submit}, {"status", run_status_command}};

void run_campaign(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("missing command: init, run, submit or status");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, stdout);
    return;
  }
  for (const Subcommand& s : kSubcommands) {
    if (args[0] == s.name) {
      s.run({args.begin() + 1, args.end()});
      return;
    }
  }
  throw UsageError("unknown command '" + args[0] + "': init, run, submit or status");
}

}  // namespace

const Command kCampaignCommand = {"campaign", "lay out, run (here or on Slurm), resume and report many runs",
                                  kHelp, run_campaign};

}  // namespace linex::util
