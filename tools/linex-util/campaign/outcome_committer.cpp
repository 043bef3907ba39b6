#include "linex-util/campaign/outcome_committer.h"

#include <chrono>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

// The least time between two syncs of the file system, and the most runs queued before the pool
// waits for the committer.
constexpr auto kCommitInterval = std::chrono::milliseconds(100);
constexpr std::size_t kMostQueued = 256;

// The first line of the run's standard error, cut to what a line of the summary shows.
std::string first_line(const std::string& path) {
  constexpr std::size_t kShown = 300;
  std::optional<std::string> start;
  try {
    start = read_file_start(path, kShown);
  } catch (const DataError&) {
    return "";  // the command may have removed or replaced it: the outcome says how the run ended
  }
  if (!start) return "";
  std::string line = start->substr(0, start->find('\n'));
  for (char& c : line) {
    if (c == '\r' || c == '\t') c = ' ';
  }
  return line;
}

// NLINES of the run's header, as check reads it; 0 when the header is no run header (a failed
// command may leave anything there). DataError when it cannot be opened.
std::int64_t lines_counted(const std::string& path) {
  const OpenedFile header = open_run_file(path, InputFile::Access::kRead);
  if (!header.file) throw DataError(header.error);
  const HeaderFacts facts = inspect_header(header);
  return facts.header ? facts.header->nlines() : 0;
}

// Lines written, checksums and the first line of standard error, from the run's files. A run
// whose files cannot be summed (its command removed fort.14, or left a FIFO, a directory or a
// link in its place) failed, whatever its exit status: its outcome says why, and never done.
void measure(FinishedRun& r) {
  Outcome& o = r.outcome;
  std::string unreadable;
  try {
    o.lines = lines_counted(r.paths.header);
    o.compact = sum_file(r.paths.compact);
    o.full = sum_file(r.paths.full);
    o.header = sum_file(r.paths.header);
  } catch (const DataError& e) {
    unreadable = e.what();
  }
  if (!unreadable.empty() && o.done()) {
    o.error = unreadable;  // an error makes the outcome not done (outcome.h)
    return;
  }
  if (!o.done() && o.error.empty()) o.error = first_line(r.paths.err);
  if (o.error.empty()) o.error = unreadable;
}

}  // namespace

OutcomeCommitter::OutcomeCommitter(const std::string& campaign_dir) : dir_(campaign_dir), file_system_(campaign_dir) {
  thread_ = std::thread([this] { work(); });
}

OutcomeCommitter::~OutcomeCommitter() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
}

void OutcomeCommitter::add(FinishedRun run) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kMostQueued || failure_; });
  queue_.push_back(std::move(run));
  changed_.notify_all();
}

std::optional<std::string> OutcomeCommitter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

CommitResult OutcomeCommitter::finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (failure_) throw DataError(*failure_);
  return std::move(result_);
}

void OutcomeCommitter::work() {
  auto last_commit = std::chrono::steady_clock::now() - kCommitInterval;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
    if (queue_.empty()) {
      // The renames of the last group reach the disk too (each earlier group's went with the
      // sync of the group after it).
      if (renamed_ && !failure_ && file_system_.sync() != 0) {
        failure_ = "cannot sync the outcomes to disk in " + dir_;
      }
      return;
    }
    if (!closing_) {
      // Let a group gather, unless the queue fills up.
      changed_.wait_until(lock, last_commit + kCommitInterval,
                          [this] { return closing_ || queue_.size() >= kMostQueued / 2; });
    }
    std::vector<FinishedRun> group;
    while (!queue_.empty()) {
      group.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    changed_.notify_all();
    lock.unlock();
    std::optional<std::string> failed;
    try {
      if (!failure()) commit(group);
    } catch (const DataError& e) {
      failed = e.what();
    }
    last_commit = std::chrono::steady_clock::now();
    group.clear();  // drops the claims
    lock.lock();
    if (failed && !failure_) failure_ = failed;
    changed_.notify_all();
  }
}

void OutcomeCommitter::commit(std::vector<FinishedRun>& group) {
  // Each outcome beside its target as campaign.outcome.tmp, kept there until the sync. A run
  // whose outcome cannot be written (its directory gone or not writable) keeps none and is said
  // in the summary; the others of its group go on.
  std::deque<OutputFile> outcomes;
  std::vector<FinishedRun*> written;
  for (FinishedRun& r : group) {
    if (r.measure) measure(r);
    try {
      OutputFile& f = outcomes.emplace_back(r.paths.outcome, OutputFile::Sync::kLater, OutputFile::Temporary::kBeside);
      try {
        f.write(outcome_text(r.outcome));
        f.finish();
      } catch (const DataError&) {
        outcomes.pop_back();  // its temporary file goes with it
        throw;
      }
      written.push_back(&r);
    } catch (const DataError& e) {
      keep_unrecorded(r.outcome, e.what());
    }
  }
  if (const int error = file_system_.sync(); error != 0) {
    throw DataError("cannot sync the runs' files to disk: " + system_message(dir_, error));
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    const Outcome& o = written[k]->outcome;
    try {
      outcomes[k].publish("cannot put the outcome in place: ");
    } catch (const DataError& e) {
      keep_unrecorded(o, e.what());
      continue;
    }
    renamed_ = true;
    std::lock_guard lock(mutex_);
    if (o.done()) {
      ++result_.done;
    } else {
      result_.not_done.push_back(o);
    }
  }
}

void OutcomeCommitter::keep_unrecorded(Outcome o, const std::string& why) {
  o.error = why + "; the run keeps no outcome" + (o.error.empty() ? "" : " (" + o.error + ")");
  std::lock_guard lock(mutex_);
  result_.unrecorded.push_back(std::move(o));
}

}  // namespace linex::util
