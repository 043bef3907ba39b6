#include "linex-util/campaign/campaign_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_claim.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

constexpr const char* kNothingChanged = "; nothing changed";

// What laying out `m` again in the existing campaign `dir` does with its runs, decided whole
// before anything changes, under the claim of every run it looked at.
struct Relayout {
  std::vector<bool> keep;                    // run k holds output and stays as it is
  std::vector<std::size_t> reset;            // runs whose output was made from another list
  std::vector<std::size_t> remove;           // runs beyond `m` without output
  std::vector<std::size_t> claim_replaced;   // runs whose claim file is a link or no regular file
  std::map<std::size_t, RunClaim> claims;    // held until the new layout is in place
};

// DataError for an entry of the campaign that is a symbolic link (init never follows one out of
// the campaign) or no directory.
void require_directory(const std::string& path, const std::string& what) {
  const PathStatus s = status_of_entry(path);
  if (!s.ok()) throw DataError("cannot read " + system_message(path, s.error));
  if (s.status.type == FileType::kSymbolicLink) {
    std::string target;
    (void)read_symlink(path, target);
    throw DataError(what + " " + path + " is a symbolic link (to " + target +
                    "); 'campaign init --force' lays out and removes runs only inside the campaign" + kNothingChanged);
  }
  if (!s.status.directory()) throw DataError(what + " " + path + " " + kind_of_special(s.status.type) + kNothingChanged);
}

// The names in a run directory that the campaign did not make: its own files, and the temporary
// files it writes beside them (a killed process may leave one).
std::vector<std::string> foreign_names(const RunPaths& run) {
  namespace words = campaign_words;
  static const char* const kOwn[] = {words::kListName,  words::kHeaderName, words::kCompactName, words::kFullName,
                                     words::kClaimName, words::kOutName,    words::kErrName,     words::kOutcomeName};
  std::vector<std::string> foreign;
  for (const std::string& name : directory_names(run.dir)) {
    bool own = name == std::string(words::kOutcomeName) + ".tmp";
    for (const char* o : kOwn) {
      const std::string temporary = "." + std::string(o) + ".tmp";
      own = own || name == o || name == temporary || name.rfind(temporary + "-", 0) == 0;
    }
    if (!own) foreign.push_back(name);
  }
  return foreign;
}

// Takes the claim of run `k`, as a worker would, or notes that its claim file is to be replaced.
void claim_run(const RunPaths& run, std::size_t k, Relayout& plan) {
  const PathStatus s = status_of_entry(run.claim);
  if (s.ok() && !s.status.regular()) {
    // No worker can hold it (a worker refuses a link, and locks only a regular file it made).
    plan.claim_replaced.push_back(k);
    return;
  }
  std::optional<RunClaim> claim = [&] {
    try {
      return RunClaim::take(run.claim);
    } catch (const DataError& e) {
      const std::string what = e.what();
      const bool out_of_descriptors = what.find(std::strerror(EMFILE)) != std::string::npos;
      throw DataError(what + kNothingChanged +
                      (out_of_descriptors ? " ('campaign init --force' holds the claim of every run at once: raise "
                                            "the limit of open files, 'ulimit -n', above the number of runs)"
                                          : ""));
    }
  }();
  if (!claim) throw DataError("run " + run.name + " is running (a worker holds its claim)" + kNothingChanged);
  plan.claims.emplace(k, std::move(*claim));
}

// Whether the output of a run, which fits `m`'s window and list name, was made from a list of
// the content `m` names. The outcome says so by its list digest; one without a digest (written
// under --list-changed-ok, or in a campaign laid out before manifests kept one) only when the old
// manifest keeps no digest either and the list still has the size and time it recorded. A run
// without a readable outcome vouches for nothing and is put back to its start before it runs.
bool made_from_same_list(const RunPaths& run, const std::optional<Manifest>& old, const Manifest& m) {
  std::optional<Outcome> o;
  try {
    const std::optional<std::string> text = read_small_file_if_present(run.outcome, kOutcomeFile);
    if (text) o = parse_outcome(*text, run.outcome);
  } catch (const DataError&) {
  }
  if (!o) return true;
  if (!o->list_sha256.empty()) return m.list_sha256 && o->list_sha256 == *m.list_sha256;
  return old && !old->list_sha256 && old->stamp == m.stamp;
}

// Looks at every run directory of `dir`, under its claim, and decides, changing nothing:
// DataError for a run in progress, one whose output does not fit `m`, a link where a directory
// belongs, or a run to remove that holds files the campaign did not make.
Relayout plan_relayout(const std::string& dir, const Manifest& m, const std::optional<Manifest>& old) {
  Relayout plan;
  plan.keep.assign(m.windows.size(), false);
  const std::string runs_dir = dir + "/runs";
  if (!path_exists(runs_dir)) return plan;
  require_directory(runs_dir, "the campaign's runs directory");
  for (const std::string& name : directory_names(runs_dir)) {
    if (!is_run_name(name)) continue;
    const std::size_t k = static_cast<std::size_t>(std::stoul(name));
    const RunPaths run = run_paths(dir, k);
    require_directory(run.dir, "run " + name + ":");
    claim_run(run, k, plan);
    // Looked at under the claim: a run a worker finished meanwhile holds output now.
    const bool output = has_output(run);
    if (k < m.windows.size()) {
      if (output && !laid_out_for(run, m.windows[k], m.list)) {
        throw DataError("run " + name + " holds output of another window or list than the new layout gives it (" +
                        window_text(m.windows[k]) + ", " + m.list + "); move " + dir +
                        " away to lay out this campaign" + kNothingChanged);
      }
      if (output && !made_from_same_list(run, old, m)) {
        plan.reset.push_back(k);
      } else {
        plan.keep[k] = output;
      }
    } else if (output) {
      throw DataError("run " + name + " holds output and has no window in the new layout" + kNothingChanged);
    } else if (const std::vector<std::string> foreign = foreign_names(run); !foreign.empty()) {
      std::string names;
      for (const std::string& f : foreign) names += (names.empty() ? "" : ", ") + f;
      throw DataError("run " + name + " has no window in the new layout, but " + run.dir +
                      " holds files the campaign did not make (" + names + "); move them away first" +
                      kNothingChanged);
    } else {
      plan.remove.push_back(k);
    }
  }
  return plan;
}

// DataError when runs that stay, done with the old manifest's command, would be joined by runs of
// another.
void require_same_command(const std::string& dir, const Manifest& m, const std::optional<Manifest>& old,
                          const Relayout& plan) {
  std::size_t kept = 0;
  for (const bool k : plan.keep) kept += k ? 1 : 0;
  // Without a manifest to compare with, the kept runs' windows and list were checked.
  if (kept == 0 || !old) return;
  if (old->command == m.command) return;
  const auto shown = [](const std::optional<std::string>& c) { return c ? "'" + *c + "'" : std::string("linex"); };
  throw DataError("the runs kept ran " + shown(old->command) + ", not " + shown(m.command) +
                  "; keep the campaign's command and give 'campaign run --command-changed' for the runs still to "
                  "come, or move " + dir + " away" + kNothingChanged);
}

// The manifest in place, for comparison; nothing when there is none or it cannot be read (the
// runs are then judged by what they hold alone).
std::optional<Manifest> previous_manifest(const std::string& dir) {
  try {
    return read_previous_manifest(dir);
  } catch (const DataError&) {
    return std::nullopt;
  }
}

// Puts the relayout's mark in place, synced with its directory, before anything changes.
void mark_relayout(const std::string& dir) {
  OutputFile mark(dir + "/" + kRelayoutName);
  mark.write(std::string("'linex-util campaign init --force' is laying this campaign out again; when this file "
                         "stays, that command was stopped: give it again\n"));
  mark.commit();
}

// Empties a run whose output was made from another list: its outcome first, so that no outcome
// ever vouches for files being laid out anew; then its standard output and error.
void clear_run_output(const RunPaths& run) {
  for (const std::string* p : {&run.outcome, &run.out, &run.err}) {
    if (const int error = remove_file(*p); error != 0 && error != ENOENT) {
      throw DataError("cannot remove " + system_message(*p, error));
    }
  }
}

}  // namespace

LayoutResult lay_out_campaign(const std::string& dir, const Manifest& m, bool force) {
  Relayout plan;
  plan.keep.assign(m.windows.size(), false);
  const bool relayout = path_exists(dir);
  if (relayout) {
    if (!force) throw DataError(dir + " exists; give --force to lay it out again (runs that hold output are kept)");
    const std::optional<Manifest> old = previous_manifest(dir);
    plan = plan_relayout(dir, m, old);
    require_same_command(dir, m, old, plan);
    mark_relayout(dir);
  } else if (const int error = make_directory(dir); error != 0) {
    throw DataError("cannot create directory " + system_message(dir, error));
  }
  // The plan holds: from here on, every run it changes is claimed.
  for (const std::size_t k : plan.claim_replaced) {
    const RunPaths run = run_paths(dir, k);
    if (const int error = remove_file(run.claim); error != 0 && error != ENOENT) {
      throw DataError("cannot remove " + system_message(run.claim, error));
    }
  }
  for (const std::size_t k : plan.remove) remove_run(run_paths(dir, k));
  LayoutResult result;
  std::sort(plan.reset.begin(), plan.reset.end());
  for (const std::size_t k : plan.reset) {
    clear_run_output(run_paths(dir, k));
    result.reset.push_back(run_name(k));
  }
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    if (plan.keep[k]) {
      ++result.kept;
    } else {
      lay_out_run(run_paths(dir, k), m.windows[k], m.list);
    }
  }
  // The runs' files reach the disk before the manifest, which makes them a campaign, and the
  // manifest before the relayout's mark goes.
  FileSystemSync file_system(dir);
  int error = file_system.sync();
  if (error == 0) {
    OutputFile manifest(dir + "/" + kManifestName);
    manifest.write(manifest_text(m));
    manifest.commit();
    if (relayout) {
      const std::string mark = dir + "/" + kRelayoutName;
      if (const int e = remove_file(mark); e != 0 && e != ENOENT) {
        throw DataError("cannot remove " + system_message(mark, e));
      }
    }
    error = file_system.sync();
  }
  if (error != 0) throw DataError("cannot sync " + system_message(dir, error));
  return result;
}

}  // namespace linex::util
