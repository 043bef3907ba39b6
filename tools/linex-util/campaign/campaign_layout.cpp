#include "linex-util/campaign/campaign_layout.h"

#include <vector>

#include "linex-util/campaign/run_claim.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/output_file.h"

namespace linex::util {

namespace {

// What laying out `m` again in the existing campaign `dir` does with its runs.
struct Relayout {
  std::vector<bool> keep;            // run k holds output and stays as it is
  std::vector<std::size_t> remove;   // runs beyond `m` without output
};

// Looks at every run directory of `dir` and decides, changing nothing: DataError for a run in
// progress, or one whose output does not fit `m`.
Relayout plan_relayout(const std::string& dir, const Manifest& m) {
  Relayout plan;
  plan.keep.assign(m.windows.size(), false);
  const std::string runs_dir = dir + "/runs";
  const std::vector<std::string> names = path_exists(runs_dir) ? directory_names(runs_dir) : std::vector<std::string>{};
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
      plan.keep[k] = output;
    } else if (output) {
      throw DataError("run " + name + " holds output and has no window in the new layout; nothing changed");
    } else {
      plan.remove.push_back(k);
    }
  }
  return plan;
}

}  // namespace

std::size_t lay_out_campaign(const std::string& dir, const Manifest& m, bool force) {
  Relayout plan;
  plan.keep.assign(m.windows.size(), false);
  if (path_exists(dir)) {
    if (!force) throw DataError(dir + " exists; give --force to lay it out again (runs that hold output are kept)");
    plan = plan_relayout(dir, m);
  } else if (const int error = make_directory(dir); error != 0) {
    throw DataError("cannot create directory " + system_message(dir, error));
  }
  for (const std::size_t k : plan.remove) remove_run(run_paths(dir, k));
  std::size_t kept = 0;
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    if (plan.keep[k]) {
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
  return kept;
}

}  // namespace linex::util
