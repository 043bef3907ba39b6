/*
 * Compares what is on disk now with what was captured when the guard was built, and turns a
 * difference into a finding. check() looks first at the campaign as a whole (a layout under way, a
 * replaced manifest), then at the run's own link, then at the list it leads to; the first trouble
 * found decides the answer. list_change() asks about the list alone, and shares change_of and the
 * message builders with check(). The guard holds a reference to the manifest object, so that
 * object must outlive it.
 */
#include "linex-util/campaign/run_guard.h"

#include <cstring>

#include "linex-util/run_files/file_names.h"

namespace linex::util {

std::string changed_while_running(const std::string& list, const std::string& change) {
  return "the line list " + list + " changed while the campaign ran (" + change +
         "): runs with the new list would not match those done with the old one";
}

std::string list_gone(const std::string& list, int error) {
  return "the line list " + list + " cannot be read (" + std::strerror(error) +
         "): no run can start; the runs not started are left as they are, to run once the list is back";
}

namespace {

// A status that failed on either side makes the versions differ, so a manifest that cannot be
// examined counts as replaced.
bool same_file_version(const PathStatus& a, const PathStatus& b) {
  return a.ok() && b.ok() && a.status.identity == b.status.identity && a.status.size == b.status.size &&
         a.status.mtime_ns == b.status.mtime_ns;
}

GuardFinding not_this_run(const std::string& why) { return {GuardFinding::Kind::kNotThisRun, why}; }

// Size goes first because it gives the more telling message: 900 bytes against an expected 800
// yields "its size is 900 bytes, not 800", while an equal size with another time yields "it was
// modified".
std::optional<std::string> change_of(const ListStamp& now, const ListStamp& expected) {
  if (now == expected) return std::nullopt;
  if (now.size != expected.size) {
    return "its size is " + std::to_string(now.size) + " bytes, not " + std::to_string(expected.size);
  }
  return std::string("it was modified");
}

}  // namespace

RunGuard::RunGuard(const std::string& campaign_dir, const Manifest& m, const ListStamp& list_stamp)
    : dir_(campaign_dir), m_(m), list_stamp_(list_stamp), manifest_(status_of(campaign_dir + "/" + kManifestName)) {}

GuardFinding RunGuard::check(const RunPaths& run) const {
  // Anything but a plainly missing marker stops the campaign, including one whose status cannot be
  // read.
  if (!status_of_entry(dir_ + "/" + kRelayoutName).missing()) {
    return {GuardFinding::Kind::kNoFurtherRun,
            "a 'campaign init --force' began to lay the campaign " + dir_ + " out again while this command ran; "
            "once it completes, run the campaign again to run what is not done"};
  }
  if (!same_file_version(status_of(dir_ + "/" + kManifestName), manifest_)) {
    return {GuardFinding::Kind::kNoFurtherRun,
            "the campaign " + dir_ + " was laid out again ('campaign init --force') while this command ran; run it "
            "again to run what is not done"};
  }
  std::string target;
  // EINVAL is how readlink reports an entry that exists but is no link; other errors keep the
  // system's words.
  if (const int error = read_symlink(run.list, target); error != 0) {
    return not_this_run(error == EINVAL ? "fort.11 is not a symbolic link to the campaign's list " + m_.list
                                        : "fort.11: " + std::string(std::strerror(error)));
  }
  // The link's text is compared, so another spelling of the same path is refused too.
  if (target != m_.list) {
    return not_this_run("fort.11 links to " + target + ", not to the campaign's list " + m_.list +
                        "; the run would read another list than the rest of the campaign");
  }
  // The link is the campaign's: what is wrong with the list it leads to is wrong for every run.
  const PathStatus list = status_of(run.list);
  if (!list.ok()) return {GuardFinding::Kind::kNoFurtherRun, list_gone(m_.list, list.error)};
  if (!list.status.regular()) return not_this_run("fort.11: the list " + m_.list + " is not a regular file");
  if (const std::optional<std::string> change = change_of({list.status.size, list.status.mtime_ns}, list_stamp_)) {
    return {GuardFinding::Kind::kNoFurtherRun, changed_while_running(m_.list, *change)};
  }
  return {};
}

// Looks at the list by the manifest's path, not through a run's link, so it needs no run
// directory.
std::optional<std::string> RunGuard::list_change() const {
  const PathStatus list = status_of(m_.list);
  if (!list.ok()) return list_gone(m_.list, list.error);
  const std::optional<std::string> change = change_of({list.status.size, list.status.mtime_ns}, list_stamp_);
  if (!change) return std::nullopt;
  return changed_while_running(m_.list, *change);
}

}  // namespace linex::util
