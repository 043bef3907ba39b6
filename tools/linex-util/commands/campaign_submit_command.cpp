// linex-util campaign submit: submits the runs of a campaign that are not done as Slurm job arrays.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/program_output.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/campaign/slurm_array.h"
#include "linex-util/campaign/slurm_submission.h"
#include "linex-util/commands/campaign_command_option.h"
#include "linex-util/commands/campaign_commands.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

namespace {

// Works out which runs are not done, groups them into array tasks, splits the tasks into arrays
// within the limit, and hands the script and the parts to submit_arrays. Arguments after "--" are
// separated first and kept for sbatch. A dry run takes the same path through planning and script
// text but turns off before anything is submitted, with a placeholder in place of a new submission
// directory. Checks that can fail without touching the disk come before that directory is made.
constexpr const char* kHelp =
    "usage: linex-util campaign submit DIR --slurm [--runs-per-task K] [--max-array N] [--dry-run]\n"
    "                                      [--command 'CMD' [--command-changed]] [--list-changed-ok]\n"
    "                                      [-- SBATCH-OPTIONS...]\n"
    "\n"
    "Submits the runs that are not done as Slurm job arrays, one array task per K runs (default 1).\n"
    "Writes DIR/slurm/NNNN/array.sh (each task runs 'linex-util campaign run DIR --task I --tasks T'\n"
    "over its share of the runs listed in DIR/slurm/NNNN/runs) and submits it with sbatch; the\n"
    "tasks' logs go to DIR/slurm/logs/%A_%a.log. When there are more tasks than the site's\n"
    "MaxArraySize (from 'scontrol show config', or --max-array), it submits several arrays. It\n"
    "prints the job ids, and keeps them in DIR/slurm/NNNN/jobs. Submitting again submits only what\n"
    "is not done (damaged runs included); a run submitted twice still runs once.\n"
    "\n"
    "  --slurm              submit to Slurm (the one scheduler supported)\n"
    "  --runs-per-task K    runs per array task\n"
    "  --max-array N        tasks per array at most, in place of the site's MaxArraySize\n"
    "  --dry-run            print the script and the sbatch commands; submit and write nothing\n"
    "  --command 'CMD'      the campaign's command, as stored; another one is refused unless\n"
    "  --command-changed    is given, as for 'campaign run'\n"
    "  --list-changed-ok    go on although the line list changed since init\n"
    "  -- SBATCH-OPTIONS    given to sbatch as they are (e.g. -- --time=1:00:00 --cpus-per-task=4;\n"
    "                       each task then runs as many runs at a time as it has CPUs)\n"
    "\n"
    "Exit status 0, 1 when sbatch is missing or refuses, 2 on bad usage.\n";

// An option with a count from 1 to kMostRuns.
std::size_t count_option(const std::string& name, const std::string& text) {
  // Parsed as a signed number so that a negative value is refused by the check below; cast
  // straight to size_t, -1 would become a huge count.
  const long long n = parse_integer_option(name, text);
  if (n < 1 || n > static_cast<long long>(kMostRuns)) {
    throw UsageError("option --" + name + ": must be between 1 and " + std::to_string(kMostRuns));
  }
  return static_cast<std::size_t>(n);
}

// Prints what a dry run would submit: the script, and each sbatch command line as a shell would
// take it.
void show_dry_run(const SlurmSubmission& s, const std::string& script, const std::vector<ArrayPart>& parts) {
  // There is no line break between the script and the closing dashes, so the dashes stand on their
  // own line when the text ends with one.
  std::printf("--- %s\n%s---\n", s.script_file().c_str(), script.c_str());
  for (const ArrayPart& part : parts) {
    std::string line;
    // Each argument is quoted separately and then joined with spaces, so an argument that itself
    // contains a space remains one argument when the printed line is pasted into a shell.
    for (const std::string& a : s.sbatch_command(part)) line += (line.empty() ? "" : " ") + shell_quote(a);
    std::printf("%s\n", line.c_str());
  }
  std::printf("nothing submitted (--dry-run)\n");
}

// The arguments before "--", and into `sbatch_options` those after it, which go to sbatch.
std::vector<std::string> own_arguments(const std::vector<std::string>& raw, std::vector<std::string>& sbatch_options) {
  // The split is made at the first "--"; a later one is passed on to sbatch like any other
  // argument. For DIR --slurm -- --time=1:00:00 the result is DIR and --slurm, and sbatch_options
  // receives --time=1:00:00.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == "--") {
      sbatch_options.assign(raw.begin() + static_cast<std::ptrdiff_t>(i + 1), raw.end());
      return {raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(i)};
    }
  }
  // Without a "--" the arguments are all this command's own, and sbatch_options is left as the
  // caller passed it.
  return raw;
}

// What the submission will run: "7 runs of DIR not done: 4 tasks of up to 2 runs each, ...", and
// how many of them are damaged.
void print_plan(const std::string& dir, std::size_t runs, std::size_t damaged, std::size_t tasks,
                std::size_t per_task, std::size_t arrays, const ArrayLimit& limit) {
  // The plan says "up to" because the last division need not come out even: 7 runs at 2 a task
  // make 4 tasks, which have room for 8.
  std::printf("%s of %s not done: %s of up to %s each, in %s (at most %zu tasks each, %s)\n",
              counted(runs, "run").c_str(), dir.c_str(), counted(tasks, "task").c_str(),
              counted(per_task, "run").c_str(), counted(arrays, "array").c_str(), limit.tasks,
              limit.source.c_str());
  // The damaged runs are a part of the count printed above and not an addition to it.
  if (damaged > 0) {
    std::printf("%s among them %s damaged and will run again; 'linex-util campaign status %s' names %s\n",
                counted(damaged, "run").c_str(), damaged == 1 ? "is" : "are", dir.c_str(),
                damaged == 1 ? "it" : "them");
  }
}

// The order of the steps matters: options and names are checked first, then the manifest and its
// command, then whether there is work at all, and the new submission directory is made once these
// have passed.
void run_submit(const std::vector<std::string>& raw) {
  SlurmSubmission submission;
  // own_arguments fills submission.sbatch_options while it supplies the arguments to parse, so the
  // parser does not see sbatch's options and cannot refuse them as unknown.
  const ParsedArgs args = parse_args(own_arguments(raw, submission.sbatch_options), {{"slurm", false},
                                           {"runs-per-task", true},
                                           {"max-array", true},
                                           {"dry-run", false},
                                           {"command", true},
                                           {"command-changed", false},
                                           {"list-changed-ok", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  if (!args.flag("slurm")) throw UsageError("missing option --slurm (the one scheduler supported)");
  const std::string dir = absolute_name(args.positionals[0]);
  // A campaign laid out before init refused such names.
  require_name_on_one_line(dir, "directory", "cannot submit the campaign");
  // Both name checks come before the manifest is read, so a directory whose name cannot be used is
  // refused before other work is done.
  require_name_for_slurm(dir);
  std::size_t per_task = 1;
  if (const auto v = args.value("runs-per-task")) per_task = count_option("runs-per-task", *v);
  // Left empty without --max-array, which leaves it to array_limit to find the limit; its source
  // is then shown in the plan.
  std::optional<std::size_t> max_array;
  if (const auto v = args.value("max-array")) max_array = count_option("max-array", *v);
  const bool dry_run = args.flag("dry-run");
  const std::optional<std::string> given = command_option(args);
  const Manifest m = read_manifest(dir);
  const CampaignCommand command = campaign_command(m, given, args.flag("command-changed"), dir);
  if (!args.flag("list-changed-ok")) require_list_unchanged(m, dir);

  std::size_t damaged = 0;
  // Damaged runs are in this list as well, and are also counted through the pointer so that the
  // plan can mention them.
  const std::vector<std::size_t> pending = runs_not_done(dir, m, &damaged);
  // Returning here lets a finished campaign succeed on a machine without sbatch, and ensures that
  // there is at least one task in the steps below.
  if (pending.empty()) {
    std::printf("all %s of %s are done: nothing to submit\n", counted(m.windows.size(), "run").c_str(), dir.c_str());
    return;
  }
  // Division rounded up: 7 runs at 2 a task give (7 + 2 - 1) / 2 = 4 tasks, where plain division
  // would give 3 and need a task with 3 runs.
  const std::size_t tasks = (pending.size() + per_task - 1) / per_task;
  // A dry run needs no sbatch on this machine. For a real submission the lookup comes before the
  // directory is created, so a missing sbatch leaves no empty directory behind.
  if (!dry_run) {
    const std::optional<std::string> sbatch = find_on_path("sbatch");
    if (!sbatch) throw DataError("sbatch not found on PATH: submit runs where Slurm's commands are; nothing submitted");
    submission.sbatch = *sbatch;
  }
  const ArrayLimit limit = array_limit(max_array);
  // The script gets the total number of tasks and not the number in one array, so the shares are
  // numbered across the arrays and do not start again at 0 in each.
  const std::vector<ArrayPart> parts = split_into_arrays(tasks, limit.tasks);

  // The tasks run the campaign's own command without being told; another one goes with them.
  ArrayScript script{own_program(), dir, "", tasks, command.other ? command.line : std::nullopt,
                     args.flag("list-changed-ok")};
  submission.campaign_dir = dir;
  // The literal NNNN in a dry run stands where a real submission has its own directory;
  // new_submission_directory is not called then.
  submission.dir = dry_run ? dir + "/slurm/NNNN" : new_submission_directory(dir);
  // Has to follow the line that sets submission.dir, and come before the script text is generated,
  // which includes the values set in script.
  script.runs_file = submission.runs_file();
  const std::string text = array_script_text(script);
  print_plan(dir, pending.size(), damaged, tasks, per_task, parts.size(), limit);
  if (dry_run) {
    show_dry_run(submission, text, parts);
    return;
  }
  // The callback reports each job id together with its shares. Array indexes start at 0 in each
  // array, so the share is first_task plus the index: a part with first_task 1000 and 500 tasks
  // prints "array tasks 0-499 run shares 1000..1499".
  submit_arrays(submission, pending, text, parts, [](const std::string& id, const ArrayPart& part) {
    std::printf("submitted job %s: array tasks 0-%zu run shares %zu..%zu\n", id.c_str(), part.tasks - 1,
                part.first_task, part.first_task + part.tasks - 1);
  });
  std::printf("logs in %s/slurm/logs; 'linex-util campaign status %s' shows how far it is\n", dir.c_str(), dir.c_str());
}

}  // namespace

const Command kCampaignSubmitCommand = {"submit", "submit a campaign's runs that are not done as Slurm job arrays",
                                        kHelp, run_submit};

}  // namespace linex::util
