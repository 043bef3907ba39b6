// Submitting a campaign's runs as Slurm job arrays (`campaign submit`): each submission in a
// directory of its own, DIR/slurm/NNNN, holding the runs it submits (runs), the script every
// array task runs (array.sh, slurm_array.h) and the job ids sbatch gave (jobs).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/slurm_array.h"

namespace linex::util {

// The most tasks an array may hold, and where that number comes from, in words for the summary:
// `given` ("--max-array"), else the site's MaxArraySize from `scontrol show config`
// ("MaxArraySize"), else Slurm's default ("Slurm's default").
struct ArrayLimit {
  std::size_t tasks = kDefaultMaxArraySize;
  std::string source;
};
ArrayLimit array_limit(std::optional<std::size_t> given);

// A new submission directory DIR/slurm/NNNN, numbered after the last (DIR/slurm and its logs
// directory made when missing); making it claims the number, so two submits at once never share
// one. DataError when it cannot be made.
std::string new_submission_directory(const std::string& campaign_dir);

// `name` as Slurm reads it literally in a file name pattern (--output): each % written %%.
std::string slurm_literal(const std::string& name);

// DataError when the campaign directory's name holds a backslash: in a file name pattern it makes
// Slurm replace no %-sequence and drop the backslashes, so no log name can be built on it.
void require_name_for_slurm(const std::string& dir);

struct SlurmSubmission {
  std::string campaign_dir;
  std::string dir;                          // DIR/slurm/NNNN (literally NNNN in a dry run)
  std::string sbatch = "sbatch";            // the program that submits
  std::vector<std::string> sbatch_options;  // given to sbatch as they are

  std::string runs_file() const { return dir + "/runs"; }
  std::string script_file() const { return dir + "/array.sh"; }
  // The command line that submits `part` as one array running the script, in DIR/slurm/logs; the
  // tasks' logs go to DIR/slurm/logs/JOB_TASK.log, whatever % DIR's name holds.
  std::vector<std::string> sbatch_command(const ArrayPart& part) const;
};

// Writes the submission's list of `runs` and its `script`, then submits each of `parts` with
// sbatch, its job id kept in DIR/slurm/NNNN/jobs; `submitted(id, part)` hears of each. DataError
// when sbatch refuses a part: the arrays before it stay submitted, their ids kept.
void submit_arrays(const SlurmSubmission& s, const std::vector<std::size_t>& runs, const std::string& script,
                   const std::vector<ArrayPart>& parts,
                   const std::function<void(const std::string& id, const ArrayPart& part)>& submitted);

}  // namespace linex::util
