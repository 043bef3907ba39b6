/*
 * Works out how tasks are divided into Slurm arrays and writes the shell script that the array
 * tasks run. The functions are pure text and arithmetic: they start no program and touch no file.
 * The first_task of an ArrayPart reaches the script as $1, which shifts the array's own indexes to
 * shares of the whole.
 */
#include "linex-util/campaign/slurm_array.h"

#include <algorithm>
#include <charconv>

#include "linex-util/common/number_text.h"

namespace linex::util {

std::vector<ArrayPart> split_into_arrays(std::size_t tasks, std::size_t max_array) {
  std::vector<ArrayPart> parts;
  // max_array must be above 0, since the loop advances by it. With 2500 tasks and 1001 an array,
  // the parts are 0+1001, 1001+1001 and 2002+498; 0 tasks give no part.
  for (std::size_t first = 0; first < tasks; first += max_array) {
    parts.push_back({first, std::min(max_array, tasks - first)});
  }
  return parts;
}

std::optional<std::size_t> max_array_size_of(const std::string& scontrol_config) {
  std::size_t at = 0;
  while (at < scontrol_config.size()) {
    std::size_t end = scontrol_config.find('\n', at);
    if (end == std::string::npos) end = scontrol_config.size();
    const std::string_view line = std::string_view(scontrol_config).substr(at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "MaxArraySize") continue;
    const std::string_view value = trim(line.substr(eq + 1));
    std::size_t v = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The whole value must be a number above 0. "1001" is taken, while "1001x" or "0" is passed
    // over and the search goes on.
    if (ec == std::errc() && ptr == value.data() + value.size() && v > 0) return v;
  }
  return std::nullopt;
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // The quote closes the word, adds an escaped quote and opens it again: it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string array_script_text(const ArrayScript& s) {
  // Names appear only as quoted words of the command, never in a comment: a comment ends at a
  // newline, and whatever followed it in a name would be a command, or an #SBATCH line.
  std::string text =
      "#!/bin/sh\n"
      "# A Slurm array task of a linex campaign, written by 'linex-util campaign submit'. Task i of\n"
      "# the array runs share i + $1 of " + std::to_string(s.tasks) + " of the runs listed in the file given to --runs\n"
      "# below; runs done, or running elsewhere, are passed over.\n"
      "exec " + shell_quote(s.util) + " campaign run " + shell_quote(s.dir) + " --runs " + shell_quote(s.runs_file) +
      " \\\n  --task \"$((SLURM_ARRAY_TASK_ID + $1))\" --tasks " + std::to_string(s.tasks) +
      " -j \"${SLURM_CPUS_PER_TASK:-1}\"";
  if (s.command) text += " \\\n  --command " + shell_quote(*s.command) + " --command-changed";
  if (s.list_changed_ok) text += " --list-changed-ok";
  return text + "\n";
}

}  // namespace linex::util
