#include "linex-util/campaign/run_resume.h"

#include <cstring>
#include <optional>
#include <string>

#include "format/record_frame.h"
#include "system/run_lock.h"
#include "format/run_header.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"

namespace linex::util {

namespace {

// The header file holds exactly `fresh`.
bool header_is(const InputFile& header, const std::vector<unsigned char>& fresh) {
  // Differing sizes settle it without a read. A short read also counts as a difference.
  if (header.size() != fresh.size()) return false;
  std::vector<unsigned char> bytes(fresh.size());
  return header.read_at(0, bytes.data(), bytes.size()) == bytes.size() && bytes == fresh;
}

void cut_to(const OpenedFile& f, std::uint64_t bytes) {
  if (f.file->size() != bytes) f.file->cut_to(bytes, false);
}

std::string size_change(const OpenedFile& f, std::uint64_t to) {
  return "cut " + f.path.substr(f.path.find_last_of('/') + 1) + " from " + std::to_string(f.file->size()) + " to " +
         std::to_string(to) + " bytes";
}

}  // namespace

Resumption resume_run(const RunPaths& run, const std::vector<unsigned char>& fresh_header) {
  Resumption r;
  // A header removed (the run's own files are the campaign's to restore, as laid out): made anew
  // beside its place and renamed there, before the run's files are opened.
  std::string header_made;
  if (status_of_entry(run.header).missing()) {
    OutputFile made(run.header);
    made.write(fresh_header.data(), fresh_header.size());
    made.commit();
    header_made = "wrote fort.93 anew as laid out";
  }
  // Written in place, in a directory the campaign manages: a link planted there is refused.
  const auto access = InputFile::Access::kReadWrite;
  const auto links = InputFile::Links::kRefuse;
  const OpenedFile header = open_run_file(run.header, access, links);
  const OpenedFile compact = open_run_file(run.compact, access, links);
  const OpenedFile full = open_run_file(run.full, access, links);
  for (const OpenedFile* f : {&header, &compact, &full}) {
    if (!f->file) {
      r.state = Resumption::State::kRefused;
      r.what = f->error;
      // The open refused a link (ELOOP): where it leads tells whose file it is.
      if (const std::optional<std::string> link = symbolic_link_words(f->path)) {
        r.what += " (" + *link + ", never cut or written through)";
      }
      return r;
    }
    if (!f->regular()) {
      r.state = Resumption::State::kRefused;
      r.what = f->path + " is not a regular file";
      return r;
    }
  }
  // A run that never started: nothing to look into.
  if (compact.file->size() == 0 && full.file->size() == 0 && header_is(*header.file, fresh_header)) {
    for (const OpenedFile* f : {&header, &compact, &full}) {
      if (held_by_other(f->file->fd())) r.state = Resumption::State::kRunning;
    }
    r.what = header_made;
    return r;
  }
  for (const OpenedFile* f : {&header, &compact, &full}) {
    const int err = lock_exclusive(f->file->fd());
    if (lock_conflict(err)) {
      r.state = Resumption::State::kRunning;
      return r;
    }
    if (err != 0) throw DataError("cannot lock " + system_message(f->path, err));
  }

  // The facts check reports, and repair's plan with the laid-out header's NLINES (0).
  const LineFilesFacts facts = inspect_line_files(compact, full);
  HeaderFacts laid_out;
  laid_out.header = RunHeader::from_read_form(fresh_header.data() + kLengthWordBytes);
  const RepairPlan plan = plan_repair(laid_out, facts, run_files(run.dir));
  if (plan.refusal) {
    r.state = Resumption::State::kRefused;
    r.what = "cannot put the run back to its start: " + *plan.refusal;
    return r;
  }
  std::vector<std::string> done;
  if (!header_made.empty()) done.push_back(header_made);
  if (compact.file->size() != plan.compact_bytes) done.push_back(size_change(compact, plan.compact_bytes));
  if (full.file->size() != plan.full_bytes) done.push_back(size_change(full, plan.full_bytes));
  cut_to(compact, plan.compact_bytes);
  cut_to(full, plan.full_bytes);
  if (!header_is(*header.file, fresh_header)) {
    header.file->write_back(fresh_header);
    done.push_back("wrote fort.93 back as laid out");
  }
  for (const std::string& d : done) r.what += (r.what.empty() ? "" : ", ") + d;
  return r;
}

}  // namespace linex::util
