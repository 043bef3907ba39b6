#include "linex-util/campaign/local_pool.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>

#include "linex-util/campaign/outcome_committer.h"
#include "linex-util/campaign/run_claim.h"
#include "linex-util/campaign/run_guard.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/campaign/run_resume.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/common/argument_array.h"
#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_handle.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "system/posix_io.h"

extern char** environ;

namespace linex::util {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How long the outcome of a run that a stop signal ended is held back, waiting for a stop of the
// pool itself: a batch system stops a task by signalling all its processes at once, and the
// run's process may end, and be seen to end, before the pool's own signal arrives.
constexpr auto kStopWindow = std::chrono::seconds(2);

// Whether a run's process ended as a stop signal ends a process: killed by SIGTERM, SIGINT or
// SIGHUP, or exiting with 128 + that signal's number, as a shell reports a step it ran that was
// killed so.
bool ended_as_stopped(int status) {
  for (const int s : kStopSignals) {
    if ((WIFSIGNALED(status) && WTERMSIG(status) == s) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + s)) {
      return true;
    }
  }
  return false;
}

// SIGCHLD is blocked and taken by sigtimedwait; a handler (instead of the default, which
// discards it) keeps it pending, and undoes an inherited SIG_IGN that would reap the children
// before the pool sees them end.
void note_child(int) {}

// The signals the pool waits for, blocked while it runs so that none slips in between two
// looks.
class PoolSignals {
 public:
  PoolSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGCHLD);
    for (const int s : kStopSignals) sigaddset(&set_, s);
    (void)posix::mask_signals(SIG_BLOCK, set_, &old_);
    struct sigaction action {};
    action.sa_handler = note_child;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    (void)posix::set_signal_action(SIGCHLD, &action, nullptr);
  }
  ~PoolSignals() { (void)posix::mask_signals(SIG_SETMASK, old_, nullptr); }
  PoolSignals(const PoolSignals&) = delete;
  PoolSignals& operator=(const PoolSignals&) = delete;

  // The stop signal that came within `timeout_ms`, or 0 (also when a child ended).
  int wait(int timeout_ms) const {
    const int s = static_cast<int>(posix::wait_for_signal(set_, timeout_ms).value);
    return s == SIGCHLD || s < 0 ? 0 : s;
  }

 private:
  sigset_t set_{}, old_{};
};

struct Running {
  std::size_t index = 0;
  RunPaths paths;
  RunClaim claim;
  Clock::time_point started;
};

// A run whose process ended while processes it started are still in its process group (a
// command's background child, which holds the claim it inherited): they got SIGTERM as the run's
// process ended, and SIGKILL at `kill_at`; the run ends once its group is empty.
struct Lingering {
  Running run;
  int status = 0;  // the run's process's, as waitpid gave it
  Clock::time_point ended, kill_at;
  bool killed = false;
};

// A run that a stop signal ended while the pool was not stopping: its outcome, and when it goes
// into place unless the pool is stopped before.
struct HeldRun {
  FinishedRun run;
  Clock::time_point until;
};

class Pool {
 public:
  Pool(const std::string& dir, const Manifest& m, const PoolOptions& o)
      : dir_(dir), m_(m), o_(o), guard_(dir, m, o.list_stamp), committer_(dir) {
    // The processes a run leaves behind become the pool's children when the run's process
    // ends, so that the pool reaps them and sees its group empty (end_lingering).
    (void)posix::become_child_subreaper();
  }
  ~Pool() {
    // Only when an exception leaves the pool: its runs are asked to stop.
    signal_runs(SIGTERM);
  }

  PoolReport run(const std::vector<std::size_t>& runs);

 private:
  void start(std::size_t index);
  // start() once the run directory is one: `claim` holds the run's claim once taken (what the
  // run's failure then goes under).
  void start_looked_at(std::size_t index, RunPaths& paths, std::optional<RunClaim>& claim);
  // A run another worker holds: passed over, or kept to be tried again when waiting.
  void held_elsewhere(std::size_t index);
  // The next run to look at, from the share in order, then the held ones due to be tried again.
  std::optional<std::size_t> next_run();
  // Once no run may start or is left: counts the held runs still waiting as running elsewhere,
  // and after a halt the runs not looked at as not started.
  void count_what_is_left();
  // Starts the run's process, its standard output and error in campaign.out and campaign.err,
  // the claim handed down to it.
  void launch(std::size_t index, RunPaths paths, RunClaim claim);
  void reap();
  // A run whose process ended with `status` at `ended`: its outcome, held back or committed.
  void finish(Running r, int status, Clock::time_point ended);
  // Finishes the lingering runs whose process group is empty; gives SIGKILL to those whose grace
  // has passed. The time to wait for the next SIGKILL.
  std::chrono::milliseconds end_lingering();
  void not_run(const RunPaths& paths, RunClaim claim, std::size_t index, const std::string& why);
  // Not run, and no outcome can say so (its directory is a link, or its outcome cannot go): the
  // summary's list of failures names it.
  void failed_unrecorded(const RunPaths& paths, std::size_t index, const std::string& why);
  // How long the pool may wait for a signal now: until the next held outcome is due, the next
  // try of runs held elsewhere (`waiting`), or the end of the grace after a stop, when the runs
  // still running get SIGKILL; at most 0.5 s.
  std::chrono::milliseconds time_to_wait(bool waiting);
  void show_progress(bool force);
  // Every process of every running run (each leads a process group of its own) gets `signal`.
  void signal_runs(int signal);
  // The pool was asked to stop by `signal`: no run starts, the running ones get SIGTERM, and the
  // runs held back keep no outcome.
  void stop(int signal);
  // Puts into place the outcomes held back whose time has come; the time to wait for the next.
  std::chrono::milliseconds release_held();

  const std::string& dir_;
  const Manifest& m_;
  const PoolOptions& o_;
  RunGuard guard_;
  // Blocked before the committer's thread starts, so that the thread inherits the mask and the
  // stop signals reach the pool only through its wait.
  PoolSignals signals_;
  OutcomeCommitter committer_;
  std::map<pid_t, Running> running_;
  std::map<pid_t, Lingering> lingering_;  // by process group id, the id of the run's process
  PoolReport report_;
  std::size_t total_ = 0, ended_ = 0;
  Clock::time_point shown_;
  const std::vector<std::size_t>* runs_ = nullptr;
  std::size_t next_ = 0;                   // of *runs_
  std::deque<std::size_t> waiting_, due_;  // held elsewhere: waiting, and due to be tried again
  Clock::time_point next_try_;
  std::vector<std::size_t> elsewhere_;     // passed over as held elsewhere
  std::set<std::size_t> held_by_hand_;     // of those, found held by a linex no worker started
  std::vector<Outcome> unrecorded_failures_;  // failed where no outcome can be put into place
  std::list<HeldRun> held_;  // a list: a FinishedRun can be moved, not assigned
  Clock::time_point stopped_at_;
  bool killed_ = false;  // the runs still running a grace after the stop got SIGKILL
};

Outcome outcome_base(const RunPaths& paths, const CampaignWindow& w, const std::string& list_sha256) {
  Outcome o;
  o.run = paths.name;
  o.wlbeg = w.wlbeg;
  o.wlend = w.wlend;
  o.list_sha256 = list_sha256;
  return o;
}

void Pool::held_elsewhere(std::size_t index) {
  if (o_.wait) {
    waiting_.push_back(index);
    return;
  }
  ++report_.running_elsewhere;
  ++ended_;
  elsewhere_.push_back(index);
}

std::optional<std::size_t> Pool::next_run() {
  if (next_ < runs_->size()) return (*runs_)[next_++];
  if (due_.empty()) return std::nullopt;
  const std::size_t index = due_.front();
  due_.pop_front();
  return index;
}

void Pool::not_run(const RunPaths& paths, RunClaim claim, std::size_t index, const std::string& why) {
  Outcome o = outcome_base(paths, m_.windows[index], o_.list_sha256);
  o.command = o_.other_command;
  o.end = Outcome::End::kNotRun;
  o.error = why;
  ++report_.failed;
  ++ended_;
  committer_.add(FinishedRun{paths, std::move(claim), o, false});
}

void Pool::failed_unrecorded(const RunPaths& paths, std::size_t index, const std::string& why) {
  Outcome o = outcome_base(paths, m_.windows[index], o_.list_sha256);
  o.end = Outcome::End::kNotRun;
  o.error = why;
  unrecorded_failures_.push_back(o);
  ++report_.failed;
  ++ended_;
}

void Pool::start(std::size_t index) {
  RunPaths paths = run_paths(dir_, index);
  // Every file the run has lies below its directory: through a link, the claim, the outcome and
  // the cut of line files put back would all land outside the campaign.
  const std::string shown = std::string(campaign_words::damage::kDirectoryShown) + " " + paths.dir;
  if (const std::optional<std::string> why = run_directory_unfit(paths.dir, shown)) {
    return failed_unrecorded(paths, index, *why + "; nothing was written there");
  }
  // What one run's files make fail (a claim file that cannot be opened, a campaign.out left owned
  // by root, a line file that cannot be locked) fails that run alone; the pool goes on.
  std::optional<RunClaim> claim;
  try {
    start_looked_at(index, paths, claim);
  } catch (const DataError& e) {
    if (claim) return not_run(paths, std::move(*claim), index, e.what());
    failed_unrecorded(paths, index, e.what());
  }
}

void Pool::start_looked_at(std::size_t index, RunPaths& paths, std::optional<RunClaim>& claim) {
  // A look without the claim skips the runs done before, cheaply (their line files compared with
  // the outcome by size); the look after taking the claim is the one that counts (another worker
  // may have finished the run meanwhile).
  if (look_at_outcome(paths, m_, index, o_.verify).done()) {
    ++report_.already_done;
    ++ended_;
    return;
  }
  std::optional<RunClaim> taken = RunClaim::take(paths.claim);
  if (!taken) return held_elsewhere(index);
  claim.emplace(std::move(*taken));
  const OutcomeLook look = look_at_outcome(paths, m_, index, o_.verify);
  if (look.done()) {
    ++report_.already_done;
    ++ended_;
    return;
  }
  const GuardFinding guard = guard_.check(paths);
  if (guard.kind == GuardFinding::Kind::kNoFurtherRun) {
    report_.halt = guard.why;
    ++report_.not_started;
    return;
  }
  if (guard.kind == GuardFinding::Kind::kNotThisRun) return not_run(paths, std::move(*claim), index, guard.why);
  if (look.damaged()) {
    // Its outcome vouches for nothing: gone before the run is put back, so that a stop before
    // the new outcome leaves the run pending, not damaged or done.
    if (const int error = remove_file(paths.outcome); error != 0 && error != ENOENT) {
      // No outcome can replace it either (a directory in its place): failed, and said so here.
      claim.reset();
      return failed_unrecorded(paths, index, "cannot remove the damaged outcome " + system_message(paths.outcome, error));
    }
    ++report_.damaged;
    std::printf("run %s: damaged: %s; run again\n", paths.name.c_str(), printable(look.damage).c_str());
  }
  const CampaignWindow& w = m_.windows[index];
  const Resumption r = resume_run(paths, fresh_header_bytes(w));
  if (r.state == Resumption::State::kRunning) {
    // The claim was free, so no worker runs it: a linex started by hand holds the run lock on
    // its files. Held elsewhere all the same: it is not this worker's to run, nor to fail. Said
    // once, also when --wait tries it again.
    if (held_by_hand_.insert(index).second) {
      std::printf("run %s: linex holds the run lock on its files (started by hand, not by a campaign worker); "
                  "passed over\n",
                  paths.name.c_str());
    }
    claim.reset();
    return held_elsewhere(index);
  }
  if (r.state == Resumption::State::kRefused) return not_run(paths, std::move(*claim), index, r.what);
  if (!r.what.empty()) {
    ++report_.resumed;
    std::printf("run %s: put back to its start: %s\n", paths.name.c_str(), r.what.c_str());
  }
  RunClaim held = std::move(*claim);
  claim.reset();
  launch(index, std::move(paths), std::move(held));
}

void Pool::launch(std::size_t index, RunPaths paths, RunClaim claim) {
  // Written in place (the run holds them open), never through a link planted in their place.
  const FileHandle out = open_in_place(paths.out, InPlace::kEmptied);
  if (!out.ok()) return not_run(paths, std::move(claim), index, "cannot write " + out.failure(paths.out));
  const FileHandle err = open_in_place(paths.err, InPlace::kEmptied);
  if (!err.ok()) return not_run(paths, std::move(claim), index, "cannot write " + err.failure(paths.err));
  std::vector<std::string> env = o_.env;
  env.push_back("LINEX_CAMPAIGN_RUN=" + paths.name);
  const std::vector<char*> envp = argument_array(env);
  std::vector<std::string> args = o_.argv;
  const std::vector<char*> argv = argument_array(args);
  posix::SpawnFiles files;
  files.out = out.fd();
  files.err = err.fd();
  files.keep = {claim.fd()};
  files.own_process_group = true;
  const Clock::time_point started = Clock::now();
  const posix::Result spawned = posix::spawn_process(o_.argv[0], paths.dir, argv.data(), envp.data(), files);
  if (!spawned.ok()) {
    not_run(paths, std::move(claim), index, "cannot start " + system_message(o_.argv[0], spawned.error));
    return;
  }
  const auto pid = static_cast<pid_t>(spawned.value);
  ++report_.started;
  running_.emplace(pid, Running{index, std::move(paths), std::move(claim), started});
}

void Pool::reap() {
  for (;;) {
    int status = 0;
    const posix::Result ended = posix::wait_child(-1, &status, WNOHANG);
    if (!ended.ok() || ended.value == 0) return;
    const auto pid = static_cast<pid_t>(ended.value);
    const auto it = running_.find(pid);
    if (it == running_.end()) continue;
    Running r = std::move(it->second);
    running_.erase(it);
    const Clock::time_point now = Clock::now();
    // A run ends when its process ends: what it left in its group is stopped first, so that
    // nothing of the run outlives its outcome nor holds its claim after it.
    if (posix::send_signal(-pid, SIGTERM).ok()) {
      lingering_.emplace(pid, Lingering{std::move(r), status, now, now + o_.stop_grace, false});
      continue;
    }
    finish(std::move(r), status, now);
  }
  (void)end_lingering();
}

std::chrono::milliseconds Pool::end_lingering() {
  const Clock::time_point now = Clock::now();
  auto wait = std::chrono::milliseconds(500);
  for (auto it = lingering_.begin(); it != lingering_.end();) {
    Lingering& l = it->second;
    if (!posix::send_signal(-it->first, 0).ok()) {
      finish(std::move(l.run), l.status, l.ended);
      it = lingering_.erase(it);
      continue;
    }
    if (!l.killed && now >= l.kill_at) {
      (void)posix::send_signal(-it->first, SIGKILL);
      l.killed = true;
    }
    if (!l.killed) wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(l.kill_at - now));
    ++it;
  }
  return wait;
}

void Pool::finish(Running r, int status, Clock::time_point ended) {
  ++ended_;
  Outcome o = outcome_base(r.paths, m_.windows[r.index], o_.list_sha256);
  o.command = o_.other_command;
  o.wall_seconds = std::chrono::duration<double>(ended - r.started).count();
  if (WIFSIGNALED(status)) {
    o.end = Outcome::End::kSignal;
    o.code = WTERMSIG(status);
  } else {
    o.code = WEXITSTATUS(status);
  }
  FinishedRun finished{std::move(r.paths), std::move(r.claim), o, true};
  if (!o.done()) {
    // A run that did not succeed after the pool was asked to stop may have been ended by that
    // request: it keeps no outcome, and is run again next time.
    if (report_.stop_signal != 0) {
      ++report_.stopped;
      return;
    }
    // One that a stop signal ended may have been stopped with the pool, whose own signal is
    // still to come: its outcome waits for it.
    if (ended_as_stopped(status)) {
      held_.push_back({std::move(finished), Clock::now() + kStopWindow});
      return;
    }
  }
  // A run in progress when the list changed may have read either list: it keeps no outcome,
  // is put back and runs again, and no further run starts.
  if (o.done()) {
    if (const std::optional<std::string> change = guard_.list_change()) {
      if (report_.halt.empty()) report_.halt = *change;
      ++report_.unrecorded;
      return;
    }
  }
  ++(o.done() ? report_.done : report_.failed);
  committer_.add(std::move(finished));
}

void Pool::signal_runs(int signal) {
  for (const auto& [pid, r] : running_) (void)posix::send_signal(-pid, signal);
  for (const auto& [pgid, l] : lingering_) (void)posix::send_signal(-pgid, signal);
}

void Pool::stop(int signal) {
  report_.stop_signal = signal;
  stopped_at_ = Clock::now();
  signal_runs(SIGTERM);
  report_.stopped += held_.size();
  held_.clear();  // their claims go, and they run again next time
}

std::chrono::milliseconds Pool::release_held() {
  const Clock::time_point now = Clock::now();
  auto wait = std::chrono::milliseconds(500);
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->until <= now) {
      ++report_.failed;
      committer_.add(std::move(it->run));
      it = held_.erase(it);
      continue;
    }
    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(it->until - now));
    ++it;
  }
  return wait;
}


void Pool::show_progress(bool force) {
  if (!o_.progress) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - shown_ < std::chrono::milliseconds(200)) return;
  shown_ = now;
  std::fprintf(stderr, "\r\033[Kcampaign: %zu of %zu runs ended (%zu done, %zu failed), %zu running", ended_, total_,
               report_.done + report_.already_done, report_.failed, running_.size());
  if (!waiting_.empty() || !due_.empty()) std::fprintf(stderr, ", %zu held elsewhere", waiting_.size() + due_.size());
  std::fflush(stderr);
}

void Pool::count_what_is_left() {
  // What a stop, a failure or a halt left: the held runs still waiting, and the share not gone
  // through.
  for (const std::size_t k : waiting_) elsewhere_.push_back(k);
  for (const std::size_t k : due_) elsewhere_.push_back(k);
  report_.running_elsewhere += waiting_.size() + due_.size();
  if (!report_.halt.empty() || report_.stop_signal != 0) report_.not_started += runs_->size() - next_;
}

std::chrono::milliseconds Pool::time_to_wait(bool waiting) {
  auto wait = std::min(release_held(), end_lingering());
  if (waiting) {
    if (next_try_ == Clock::time_point()) next_try_ = Clock::now() + std::chrono::milliseconds(kWaitIntervalMs);
    wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                   std::chrono::ceil<std::chrono::milliseconds>(next_try_ - Clock::now())));
  }
  if (report_.stop_signal != 0 && !killed_) {
    // Runs that outlast the grace after a stop get SIGKILL, so that the worker ends within it,
    // before a batch system's own SIGKILL (Slurm's KillWait, 30 s by default) ends it unheard.
    const Clock::time_point kill_at = stopped_at_ + o_.stop_grace;
    if (Clock::now() >= kill_at) {
      signal_runs(SIGKILL);
      killed_ = true;
    } else {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(kill_at - Clock::now()));
    }
  }
  return wait;
}

PoolReport Pool::run(const std::vector<std::size_t>& runs) {
  const Clock::time_point begun = Clock::now();
  total_ = runs.size();
  runs_ = &runs;
  std::optional<std::string> failure;
  const auto may_start = [&] { return report_.stop_signal == 0 && !failure && report_.halt.empty(); };
  while (true) {
    while (running_.size() < o_.jobs && may_start()) {
      const std::optional<std::size_t> index = next_run();
      if (!index) break;
      try {
        start(*index);
      } catch (const DataError& e) {
        failure = e.what();
        break;
      }
      if (!failure) failure = committer_.failure();
    }
    show_progress(false);
    // Waiting for held runs: they are tried again once their interval has passed, and only when
    // the share itself has been gone through.
    const bool waiting = may_start() && !waiting_.empty() && next_ >= runs.size();
    const auto wait = time_to_wait(waiting);
    if (running_.empty() && lingering_.empty() && held_.empty() && !waiting && (due_.empty() || !may_start())) break;
    const int stop_signal = signals_.wait(static_cast<int>(wait.count()));
    if (stop_signal != 0 && report_.stop_signal == 0) stop(stop_signal);
    reap();
    if (!failure) failure = committer_.failure();
    if (waiting && Clock::now() >= next_try_) {
      due_.insert(due_.end(), waiting_.begin(), waiting_.end());
      waiting_.clear();
      next_try_ = Clock::now() + std::chrono::milliseconds(kWaitIntervalMs);
    }
  }
  count_what_is_left();
  // A stop that came after the last run ended still ends the command by its signal, after the
  // summary, rather than when the mask is restored.
  if (report_.stop_signal == 0) report_.stop_signal = signals_.wait(0);
  if (o_.progress) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  // Counted from what the committer put into place: a run whose outcome could not go there
  // failed, whatever its process did.
  CommitResult committed = committer_.finish();
  report_.done = committed.done;
  report_.failures = std::move(committed.not_done);
  report_.failures.insert(report_.failures.end(), committed.unrecorded.begin(), committed.unrecorded.end());
  report_.failures.insert(report_.failures.end(), unrecorded_failures_.begin(), unrecorded_failures_.end());
  report_.failed = report_.failures.size();
  if (failure) throw DataError(*failure);
  // A run held elsewhere may have been finished there meanwhile.
  for (const std::size_t k : elsewhere_) {
    if (!look_at_outcome(run_paths(dir_, k), m_, k, o_.verify).done()) ++report_.held_not_done;
  }
  report_.wall_seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  return report_;
}

}  // namespace

std::vector<std::string> run_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "FORT11" || name == "FORT12" || name == "FORT14" || name == "FORT93" || name == "LINEX_CAMPAIGN_RUN") {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

PoolReport run_pool(const std::string& dir, const Manifest& m, const std::vector<std::size_t>& runs,
                    const PoolOptions& options) {
  if (const std::optional<std::string> why = not_a_managed_directory(dir + "/runs")) {
    throw DataError("cannot run the campaign: " + dir + "/runs " + *why);
  }
  Pool pool(dir, m, options);
  return pool.run(runs);
}

}  // namespace linex::util
