#include "linex-util/campaign/run_status.h"

#include <cstring>

#include "linex-util/campaign/run_claim.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

// The file's name in its run directory, for messages that say the same wherever the campaign is.
std::string name_in_run(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

namespace damage = campaign_words::damage;
using campaign_words::fill_words;

std::string size_damage(const std::string& name, std::uint64_t found, std::uint64_t recorded) {
  return fill_words(damage::kSize,
                    {{"file", name}, {"found", std::to_string(found)}, {"recorded", std::to_string(recorded)}});
}

}  // namespace

std::optional<std::string> outcome_mismatch(const Outcome& o, const Manifest& m, std::size_t k) {
  const char* const file = campaign_words::kOutcomeName;
  const std::string name = run_name(k);
  if (o.run != name) {
    // Only a run's name is shown back: anything else in the line is not repeated.
    if (!is_run_name(o.run)) return fill_words(damage::kOtherRunUnnamed, {{"file", file}, {"run", name}});
    return fill_words(damage::kOtherRun, {{"file", file}, {"found", o.run}, {"run", name}});
  }
  const CampaignWindow& w = m.windows[k];
  if (o.wlbeg != w.wlbeg || o.wlend != w.wlend) {
    return fill_words(damage::kOtherWindow,
                      {{"file", file}, {"found", window_text({o.wlbeg, o.wlend})}, {"window", window_text(w)}});
  }
  if (!o.list_sha256.empty() && m.list_sha256 && o.list_sha256 != *m.list_sha256) {
    return fill_words(damage::kOtherList, {{"file", file}, {"found", o.list_sha256}, {"recorded", *m.list_sha256}});
  }
  return std::nullopt;
}

std::optional<std::string> files_damage(const RunPaths& run, const Outcome& o, Verify how) {
  std::vector<std::pair<const std::string*, const FileSum*>> files = {{&run.compact, &o.compact},
                                                                      {&run.full, &o.full}};
  if (o.header) files.emplace_back(&run.header, &*o.header);
  for (const auto& [path, recorded] : files) {
    const std::string name = name_in_run(*path);
    // Where it stands: a link planted in a run's place is no line file of the run.
    const PathStatus s = status_of_entry(*path);
    if (!s.ok()) return fill_words(damage::kCannotExamine, {{"file", name}, {"reason", std::strerror(s.error)}});
    if (!s.status.regular()) return fill_words(damage::kNotRegular, {{"file", name}});
    if (s.status.size != recorded->bytes) return size_damage(name, s.status.size, recorded->bytes);
    if (how == Verify::kChecksums) {
      FileSum found;
      try {
        found = sum_file(*path);
      } catch (const DataError&) {
        return fill_words(damage::kUnreadable, {{"file", name}});
      }
      if (found.bytes != recorded->bytes) return size_damage(name, found.bytes, recorded->bytes);
      if (found.crc32 != recorded->crc32) {
        return fill_words(damage::kCrc, {{"file", name},
                                         {"found", crc32_text(found.crc32)},
                                         {"recorded", crc32_text(recorded->crc32)}});
      }
    }
  }
  return std::nullopt;
}

namespace {

// The first of the run's header and line files that another open file description holds the run
// lock on (a linex runs there), or nothing.
std::optional<std::string> file_locked_by_linex(const RunPaths& run) {
  for (const std::string* p : {&run.header, &run.compact, &run.full}) {
    if (claim_held(*p)) return name_in_run(*p);
  }
  return std::nullopt;
}

}  // namespace

OutcomeLook look_at_outcome(const RunPaths& run, const Manifest& m, std::size_t k, Verify how) {
  OutcomeLook look;
  const std::string outcome_name = name_in_run(run.outcome);
  // The type and size first, so that the words do not depend on how the read failed.
  const PathStatus s = status_of(run.outcome);
  if (s.missing()) return look;  // none yet (a link leading nowhere is replaced when one comes)
  if (!s.ok()) {
    look.damage = fill_words(damage::kCannotExamine, {{"file", outcome_name}, {"reason", std::strerror(s.error)}});
    return look;
  }
  if (!s.status.regular()) {
    look.damage = fill_words(damage::kNotRegular, {{"file", outcome_name}});
    return look;
  }
  if (s.status.size > kOutcomeFile.most_bytes) {
    look.damage =
        fill_words(damage::kTooLarge, {{"file", outcome_name}, {"most", std::to_string(kOutcomeFile.most_bytes)}});
    return look;
  }
  try {
    const std::optional<std::string> text = read_small_file_if_present(run.outcome, kOutcomeFile);
    if (!text) return look;  // removed since the look at its status
    look.outcome = parse_outcome(*text, outcome_name);
  } catch (const DataError& e) {
    std::string why = e.what();
    // A message naming the whole path names the file as the others do.
    for (std::size_t at; (at = why.find(run.outcome)) != std::string::npos;) {
      why.replace(at, run.outcome.size(), outcome_name);
    }
    look.damage = why;
    look.outcome.reset();
    return look;
  }
  if (std::optional<std::string> mismatch = outcome_mismatch(*look.outcome, m, k)) {
    look.damage = *mismatch;
  } else if (look.outcome->done()) {
    if (std::optional<std::string> damage = files_damage(run, *look.outcome, how)) look.damage = *damage;
  }
  return look;
}

RunStatus run_status(const RunPaths& run, const Manifest& m, std::size_t k, Verify how) {
  RunStatus s;
  // No run can be in or run in it: not done, and said so (a run's worker fails it alike).
  if (std::optional<std::string> unfit = run_directory_unfit(run.dir, damage::kDirectoryShown)) {
    s.state = RunProgress::kDamaged;
    s.damage = std::move(*unfit);
    return s;
  }
  OutcomeLook look = look_at_outcome(run, m, k, how);
  s.outcome = std::move(look.outcome);
  if (look.damaged()) {
    s.state = RunProgress::kDamaged;
    s.damage = std::move(look.damage);
  } else if (s.outcome && s.outcome->done()) {
    s.state = RunProgress::kDone;
  } else if (claim_held(run.claim)) {
    s.state = RunProgress::kRunning;
  } else if (std::optional<std::string> file = file_locked_by_linex(run)) {
    s.state = RunProgress::kRunning;
    s.held_by = "linex holds the run lock on " + *file + " (started by hand, not by a campaign worker)";
  } else {
    s.state = s.outcome ? RunProgress::kFailed : RunProgress::kPending;
  }
  return s;
}

std::vector<std::size_t> runs_not_done(const std::string& campaign_dir, const Manifest& m, std::size_t* damaged) {
  std::vector<std::size_t> runs;
  if (damaged) *damaged = 0;
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const RunProgress state = run_status(run_paths(campaign_dir, k), m, k).state;
    if (state == RunProgress::kDone) continue;
    runs.push_back(k);
    if (damaged && state == RunProgress::kDamaged) ++*damaged;
  }
  return runs;
}

}  // namespace linex::util
