#include "linex-util/campaign/slurm_submission.h"

#include <cerrno>
#include <cstdio>

#include "linex-util/campaign/program_output.h"
#include "linex-util/campaign/run_list.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/output_file.h"

namespace linex::util {

namespace {

void write_file(const std::string& path, const std::string& text) {
  OutputFile f(path);
  f.write(text);
  f.commit();
}

}  // namespace

ArrayLimit array_limit(std::optional<std::size_t> given) {
  if (given) return {*given, "--max-array"};
  ArrayLimit limit{kDefaultMaxArraySize, "Slurm's default"};
  if (const auto scontrol = find_on_path("scontrol")) {
    const ProgramOutput config = run_program({*scontrol, "show", "config"});
    // The default stands when scontrol is not found, exits with an error or prints no usable
    // MaxArraySize.
    if (const auto v = config.exit_status == 0 ? max_array_size_of(config.out) : std::nullopt) {
      limit = {*v, "MaxArraySize"};
    }
  }
  return limit;
}

std::string new_submission_directory(const std::string& campaign_dir) {
  // The parent comes first in the list, because logs is made inside it.
  for (const std::string& d : {campaign_dir + "/slurm", campaign_dir + "/slurm/logs"}) make_managed_directory(d);
  for (int number = 1; number < 10000; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", number);
    const std::string path = campaign_dir + "/slurm/" + name;
    const int error = make_directory(path);
    if (error == 0) return path;
    // EEXIST means the number is taken, so the next is tried; any other error would recur for each
    // number and ends the search.
    if (error != EEXIST) throw DataError("cannot create directory " + system_message(path, error));
  }
  throw DataError("no free submission number in " + campaign_dir + "/slurm");
}

std::string slurm_literal(const std::string& name) {
  std::string literal;
  for (const char c : name) {
    literal += c;
    if (c == '%') literal += '%';
  }
  return literal;
}

void require_name_for_slurm(const std::string& dir) {
  if (dir.find('\\') == std::string::npos) return;
  throw DataError("cannot submit the campaign: the directory name '" + printable(dir) +
                  "' holds a backslash, which makes Slurm take the name of the tasks' logs as it is written "
                  "(no job id in it) with its backslashes dropped; move the campaign to a directory without one "
                  "(or run it with 'campaign run'); nothing submitted");
}

std::vector<std::string> SlurmSubmission::sbatch_command(const ArrayPart& part) const {
  // The log's name is a pattern in which Slurm replaces %-sequences, and a relative one is taken
  // below the working directory, whose name then counts as part of the pattern: it is given
  // whole, every % of the campaign's name written %%. The working directory itself is taken as
  // it is written.
  std::vector<std::string> argv{sbatch,
                                "--parsable",
                                "--array=0-" + std::to_string(part.tasks - 1),
                                "--job-name=linex-campaign",
                                "--chdir=" + campaign_dir + "/slurm/logs",
                                "--output=" + slurm_literal(campaign_dir + "/slurm/logs") + "/%A_%a.log"};
  argv.insert(argv.end(), sbatch_options.begin(), sbatch_options.end());
  argv.push_back(script_file());
  argv.push_back(std::to_string(part.first_task));
  return argv;
}

void submit_arrays(const SlurmSubmission& s, const std::vector<std::size_t>& runs, const std::string& script,
                   const std::vector<ArrayPart>& parts,
                   const std::function<void(const std::string& id, const ArrayPart& part)>& submitted) {
  // Both files are in place before the first sbatch call, because a task may start at once and
  // reads them.
  write_file(s.runs_file(), run_list_text(runs));
  write_file(s.script_file(), script);
  std::string jobs;
  for (const ArrayPart& part : parts) {
    const ProgramOutput r = run_program(s.sbatch_command(part));
    // With --parsable, sbatch prints the job id, followed by a semicolon and the cluster name
    // where there is one: "123;east" gives "123".
    const std::string id(trim(r.out.substr(0, r.out.find_first_of(";\n"))));
    if (r.exit_status != 0 || id.empty()) {
      // The ids gathered so far are saved before the throw, so the arrays already queued can still
      // be found. When the first array is refused, no jobs file is written.
      if (!jobs.empty()) write_file(s.dir + "/jobs", jobs);
      throw DataError("sbatch refused the array of tasks " + std::to_string(part.first_task) + ".." +
                      std::to_string(part.first_task + part.tasks - 1) + ": " + std::string(trim(r.err)) +
                      (jobs.empty() ? "; nothing submitted" : "; the arrays before it are submitted: " + jobs));
    }
    jobs += id + "\n";
    submitted(id, part);
  }
  write_file(s.dir + "/jobs", jobs);
}

}  // namespace linex::util
