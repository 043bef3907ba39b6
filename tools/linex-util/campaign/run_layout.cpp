/*
 * Maps a run's index to its paths, and lays out, inspects and removes the directory they name.
 * lay_out_run writes the header that fresh_header_bytes builds, and laid_out_for later builds the
 * same header again to compare with the one on disk. has_output tells whether a run left results;
 * remove_run does not ask it, so the caller must have done so before removing anything.
 */
#include "linex-util/campaign/run_layout.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_handle.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/fresh_header.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"

namespace linex::util {

namespace {

// Size of a file, or -1 when it does not exist (DataError when it cannot be examined).
std::int64_t size_or_absent(const std::string& path) {
  // The -1 keeps an absent file apart from an empty one: callers test >= 0 for "exists" and > 0
  // for "holds something".
  const PathStatus s = status_of_entry(path);
  if (s.missing()) return -1;
  if (!s.ok()) throw DataError("cannot read " + system_message(path, s.error));
  return static_cast<std::int64_t>(s.status.size);
}

// The run's header, opened to read. DataError when it cannot be: a header that cannot be read
// (out of open files, say) tells nothing about the run's window, and is never taken for another.
OpenedFile open_header(const RunPaths& run) {
  OpenedFile header = open_run_file(run.header, InputFile::Access::kRead);
  if (header.file) return header;
  // Only the error's text is at hand here, so running out of descriptors, in the process (EMFILE)
  // or the whole system (ENFILE), is recognised by finding the system's message in it.
  const bool out_of_descriptors = header.error.find(std::strerror(EMFILE)) != std::string::npos ||
                                  header.error.find(std::strerror(ENFILE)) != std::string::npos;
  throw DataError(header.error + "; nothing changed" +
                  (out_of_descriptors ? " ('campaign init --force' holds the claim of every run at once: raise the "
                                        "limit of open files, 'ulimit -n', above the number of runs)"
                                      : ""));
}

}  // namespace

// Only joins strings: nothing is looked up on disk, and the index is not checked against the
// campaign's number of runs.
RunPaths run_paths(const std::string& campaign_dir, std::size_t index) {
  RunPaths p;
  p.name = run_name(index);
  p.dir = campaign_dir + "/" + campaign_words::kRunsDirectory + "/" + p.name;
  p.list = p.dir + "/" + campaign_words::kListName;
  p.compact = p.dir + "/" + campaign_words::kCompactName;
  p.full = p.dir + "/" + campaign_words::kFullName;
  p.header = p.dir + "/" + campaign_words::kHeaderName;
  p.claim = p.dir + "/" + campaign_words::kClaimName;
  p.out = p.dir + "/" + campaign_words::kOutName;
  p.err = p.dir + "/" + campaign_words::kErrName;
  p.outcome = p.dir + "/" + campaign_words::kOutcomeName;
  return p;
}

std::optional<std::string> run_directory_unfit(const std::string& dir, const std::string& shown) {
  namespace damage = campaign_words::damage;
  const PathStatus s = status_of_entry(dir);
  if (s.missing()) return campaign_words::fill_words(damage::kDirectoryMissing, {{"dir", shown}});
  if (!s.ok()) return campaign_words::fill_words(damage::kDirectoryUnexamined, {{"dir", shown}, {"reason", std::strerror(s.error)}});
  // Tested apart from the directory check, so that a link leading to a directory is turned down as
  // well.
  if (s.status.type == FileType::kSymbolicLink) return campaign_words::fill_words(damage::kDirectoryLink, {{"dir", shown}});
  if (!s.status.directory()) return campaign_words::fill_words(damage::kDirectoryNotOne, {{"dir", shown}});
  return std::nullopt;
}

std::vector<unsigned char> fresh_header_bytes(const CampaignWindow& w) {
  return header_file_bytes(fresh_header(w.wlbeg, w.wlend, w.resolution, w.vacuum, 0));
}

bool has_output(const RunPaths& run) {
  // An outcome counts even when empty, whereas the files below count only with bytes in them,
  // since lay_out_run itself creates fort.12 and fort.14 with 0 bytes.
  if (size_or_absent(run.outcome) >= 0) return true;
  for (const std::string* p : {&run.out, &run.err, &run.compact, &run.full}) {
    if (size_or_absent(*p) > 0) return true;
  }
  if (size_or_absent(run.header) < 0) return false;
  const HeaderFacts facts = inspect_header(open_header(run));
  // A header that does not parse counts as output, so the directory is not mistaken for an
  // untouched one.
  return !facts.header || facts.header->nlines() != 0;
}

bool laid_out_for(const RunPaths& run, const CampaignWindow& w, const std::string& list) {
  std::string target;
  if (read_symlink(run.list, target) != 0 || target != list) return false;
  if (size_or_absent(run.header) < 0) return false;
  const HeaderFacts facts = inspect_header(open_header(run));
  if (!facts.header) return false;
  // Both sides of the comparison have gone through the header's own form, so values derived from
  // the window, such as ratiolg, can be compared with ==. NLINES is left out: a run that has
  // already counted lines still matches its layout.
  const RunHeader fresh = fresh_header(w.wlbeg, w.wlend, w.resolution, w.vacuum, 0);
  return facts.header->wlbeg() == fresh.wlbeg() && facts.header->wlend() == fresh.wlend() &&
         facts.header->ratiolg() == fresh.ratiolg() && facts.header->ifvac() == fresh.ifvac();
}

void lay_out_run(const RunPaths& run, const CampaignWindow& w, const std::string& list) {
  // Cutting run.dir at its last slash gives the directory of all runs, which has to exist before
  // the run's own can be made in it.
  make_directory_if_missing(run.dir.substr(0, run.dir.find_last_of('/')));
  make_directory_if_missing(run.dir);
  const std::vector<unsigned char> header = fresh_header_bytes(w);
  OutputFile header_file(run.header, OutputFile::Sync::kLater);
  header_file.write(header.data(), header.size());
  OutputFile compact(run.compact, OutputFile::Sync::kLater);
  OutputFile full(run.full, OutputFile::Sync::kLater);
  // Nothing is put in place until all three files are made and the header is written, so an
  // earlier failure leaves the old files standing. A failure between two commits can leave new
  // files beside old ones.
  for (OutputFile* f : {&header_file, &compact, &full}) f->commit();
  replace_with_symlink(list, run.list);
  // The claim file stays the one it is: the caller may hold its lock, which a file put in its
  // place would not carry.
  const FileHandle claim = open_in_place(run.claim, InPlace::kKept);
  if (!claim.ok()) throw DataError("cannot create " + system_message(run.claim, claim.error()));
}

void remove_run(const RunPaths& run) {
  // The outcome itself is not listed, only its temporary file: a directory that still has an
  // outcome fails at remove_directory below instead of losing it. The line files, output and error
  // are removed whatever they hold.
  std::vector<std::string> names = {run.list, run.compact, run.full, run.header, run.claim, run.out, run.err,
                                     run.outcome + ".tmp"};
  // Temporary files a killed process left beside the campaign's files.
  for (const std::string& name : directory_names(run.dir)) {
    // Needs both the leading dot and ".tmp": ".fort.93.tmp1" is taken, while "notes.tmp" stays and
    // makes the directory's removal fail.
    if (name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos) names.push_back(run.dir + "/" + name);
  }
  for (const std::string& p : names) {
    // A file already gone is no error, so a removal that was cut short can be repeated.
    if (const int error = remove_file(p); error != 0 && error != ENOENT) {
      throw DataError("cannot remove " + system_message(p, error));
    }
  }
  if (const int error = remove_directory(run.dir); error != 0 && error != ENOENT) {
    throw DataError("cannot remove " + system_message(run.dir, error) +
                    (error == ENOTEMPTY ? " (it holds files the campaign did not make)" : ""));
  }
}

}  // namespace linex::util
