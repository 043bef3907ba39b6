#include "linex-util/campaign/outcome_committer.h"

#include <fcntl.h>

#include <chrono>

#include "files/posix_io.h"
#include "linex-util/campaign/small_file.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"

namespace linex::util {

namespace {

// The least time between two syncs of the file system, and the most runs queued before the pool
// waits for the committer.
constexpr auto kCommitInterval = std::chrono::milliseconds(100);
constexpr std::size_t kMostQueued = 256;

std::string first_line(const std::string& path) {
  const std::optional<std::string> text = read_small_file_if_present(path);
  if (!text) return "";
  std::string line = text->substr(0, text->find('\n'));
  if (line.size() > 300) line.resize(300);
  for (char& c : line) {
    if (c == '\r' || c == '\t') c = ' ';
  }
  return line;
}

std::string temporary_of(const RunPaths& p) { return p.outcome + ".tmp"; }

void write_temporary(const RunPaths& p, const std::string& text) {
  const std::string path = temporary_of(p);
  const posix::Result opened = posix::open_file(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (!opened.ok()) throw DataError("cannot write " + system_message(path, opened.error));
  const posix::Result t = posix::write_full(opened.fd(), text.data(), text.size());
  const posix::Result closed = posix::close_fd(opened.fd());
  if (!t.ok() || !closed.ok()) throw DataError("cannot write " + system_message(path, t.ok() ? closed.error : t.error));
}

// NLINES of the run's header, as check reads it; 0 when the header is no run header (a failed
// command may leave anything there). DataError when it cannot be opened.
std::int64_t lines_counted(const std::string& path) {
  const OpenedFile header = open_run_file(path, InputFile::Access::kRead);
  if (!header.file) throw DataError(header.error);
  const HeaderFacts facts = inspect_header(header);
  return facts.header ? facts.header->nlines() : 0;
}

// Lines written, checksums and the first line of standard error, from the run's files.
void measure(FinishedRun& r) {
  Outcome& o = r.outcome;
  o.lines = lines_counted(r.paths.header);
  o.compact = sum_file(r.paths.compact);
  o.full = sum_file(r.paths.full);
  if (!o.done() && o.error.empty()) o.error = first_line(r.paths.err);
}

}  // namespace

OutcomeCommitter::OutcomeCommitter(const std::string& campaign_dir) : dir_(campaign_dir) {
  const posix::Result opened = posix::open_file(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (!opened.ok()) throw DataError("cannot open " + system_message(dir_, opened.error));
  dir_fd_ = opened.fd();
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
  if (dir_fd_ >= 0) (void)posix::close_fd(dir_fd_);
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

std::vector<Outcome> OutcomeCommitter::finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (failure_) throw DataError(*failure_);
  return std::move(not_done_);
}

void OutcomeCommitter::work() {
  auto last_commit = std::chrono::steady_clock::now() - kCommitInterval;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
    if (queue_.empty()) {
      // The renames of the last group reach the disk too (each earlier group's went with the
      // sync of the group after it).
      if (renamed_ && !failure_ && !posix::sync_file_system(dir_fd_).ok()) {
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
  for (FinishedRun& r : group) {
    if (r.measure) measure(r);
    write_temporary(r.paths, outcome_text(r.outcome));
  }
  if (const posix::Result r = posix::sync_file_system(dir_fd_); !r.ok()) {
    throw DataError("cannot sync the runs' files to disk: " + system_message(dir_, r.error));
  }
  for (FinishedRun& r : group) {
    if (const posix::Result moved = posix::rename_file(temporary_of(r.paths).c_str(), r.paths.outcome.c_str());
        !moved.ok()) {
      throw DataError("cannot put the outcome in place: " + system_message(r.paths.outcome, moved.error));
    }
    renamed_ = true;
    if (!r.outcome.done()) {
      std::lock_guard lock(mutex_);
      not_done_.push_back(r.outcome);
    }
  }
}

}  // namespace linex::util
