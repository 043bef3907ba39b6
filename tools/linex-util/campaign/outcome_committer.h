// Puts the outcomes of finished runs into place, on a thread of its own so that the pool starts
// the next run at once.
//
// An outcome may go into place only once the run's files are on disk, and syncing each file
// and directory of every run costs far more than a short run itself. So the committer works in
// groups: it completes the outcome of every run that finished since its last group (lines
// written, checksums, the first line of standard error) into campaign.outcome.tmp beside its
// target, syncs the file system once (syncfs: the runs' files and those temporary files reach
// the disk or the file server), renames each into place, and only then drops each run's claim.
// A kill at any moment leaves each run either with its outcome in place over files on disk, or
// without an outcome and still claimable: it is then run again from its start.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linex-util/campaign/outcome.h"
#include "linex-util/campaign/run_claim.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/run_files/directories.h"

namespace linex::util {

struct FinishedRun {
  RunPaths paths;
  RunClaim claim;
  Outcome outcome;        // run, window, end, code and wall time; the committer adds the rest
  bool measure = true;    // false for a run that never started: its files are not read
};

// What the committer did with the runs it was given.
struct CommitResult {
  std::size_t done = 0;             // outcomes put into place that say done
  std::vector<Outcome> not_done;    // outcomes put into place that do not (for the summary)
  std::vector<Outcome> unrecorded;  // runs whose outcome could not be put into place: `error` says why
};

class OutcomeCommitter {
 public:
  // `campaign_dir` names a directory on the runs' file system (the one syncfs syncs).
  explicit OutcomeCommitter(const std::string& campaign_dir);
  ~OutcomeCommitter();
  OutcomeCommitter(const OutcomeCommitter&) = delete;
  OutcomeCommitter& operator=(const OutcomeCommitter&) = delete;

  // Queues a finished run; waits while many are queued.
  void add(FinishedRun run);

  // Commits what is queued, ends the thread, and says what became of each run. DataError when a
  // sync failed (the file system, not a run): the runs of that group keep no outcome and are run
  // again next time. One run's outcome that cannot be written fails that run alone.
  CommitResult finish();

  // Why committing failed, once it has (the pool then starts no further run).
  std::optional<std::string> failure() const;

 private:
  void work();
  void commit(std::vector<FinishedRun>& group);
  void keep_unrecorded(Outcome o, const std::string& why);

  std::string dir_;
  FileSystemSync file_system_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FinishedRun> queue_;
  bool closing_ = false;
  bool renamed_ = false;  // written by the thread only
  std::optional<std::string> failure_;
  CommitResult result_;
  std::thread thread_;
};

}  // namespace linex::util
