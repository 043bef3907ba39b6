// Slurm job arrays for a campaign: the script each array task runs, and the split of the tasks
// into arrays no larger than the site allows. Each task runs `linex-util campaign run` over its
// share of the runs listed for the submission; the scheduler does the rest.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace linex::util {

// One array of a submission: its tasks 0..tasks-1 run the shares first_task.. of the whole.
struct ArrayPart {
  std::size_t first_task = 0;
  std::size_t tasks = 0;
};

// `tasks` tasks in arrays of at most `max_array` tasks each (array indexes stay below the
// site's MaxArraySize).
std::vector<ArrayPart> split_into_arrays(std::size_t tasks, std::size_t max_array);

// MaxArraySize from the output of `scontrol show config`, or nothing when it is not there.
std::optional<std::size_t> max_array_size_of(const std::string& scontrol_config);

// Slurm's default MaxArraySize.
inline constexpr std::size_t kDefaultMaxArraySize = 1001;

// `text` as one word for /bin/sh: in single quotes, each quote written as '\''.
std::string shell_quote(const std::string& text);

struct ArrayScript {
  std::string util;          // absolute name of linex-util
  std::string dir;           // absolute name of the campaign directory
  std::string runs_file;     // the submission's list of runs
  std::size_t tasks = 0;     // shares in all arrays of the submission
  std::optional<std::string> command;  // a command other than the campaign's (--command-changed)
  bool list_changed_ok = false;
};

// The batch script: array task i of a part runs share (i + $1) of `tasks`, $1 being the part's
// first task, with -j set to the CPUs Slurm gave the task (SLURM_CPUS_PER_TASK, default 1).
std::string array_script_text(const ArrayScript& s);

}  // namespace linex::util
