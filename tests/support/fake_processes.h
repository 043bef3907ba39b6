// Test support: the processes a campaign starts, imagined inside the test process. Put in place
// through the system-call table (system/posix_io.h), it answers posix_spawn, waitpid, kill and
// sigtimedwait as a small model of processes would: each started process is given a pid, ends
// as its Behaviour says, and a signal sent to it (or to its process group) ends it or not. No
// program runs, nothing waits on a clock: the moments a test needs (a run ending by itself, a
// stop signal for the worker) come in the order the test says. Every other call goes to the
// operating system.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/posix_io.h"

namespace linex::testing {

class FakeProcesses {
 public:
  // How one started process behaves.
  struct Behaviour {
    // It exits by itself with this status; none: it runs until a signal ends it.
    std::optional<int> exits;
    // It ends by this signal by itself, as when someone else signalled it (0: it does not).
    int ends_by_signal = 0;
    bool ignores_sigterm = false;  // as `trap '' TERM`: only SIGKILL ends it
  };
  struct Spawned {
    pid_t pid = 0;
    std::vector<std::string> argv, env;
    bool own_group = false;  // asked to lead a process group of its own
  };
  struct Sent {
    pid_t to;  // negative: a process group
    int signal;
    bool operator==(const Sent&) const = default;
  };

  // When the worker gets a stop signal: once `started` processes have started and `ended` of
  // them have ended.
  struct Stop {
    int signal = SIGTERM;
    std::size_t started = 0, ended = 0;
  };

  // `behaviour` says how the process of the n-th start (from 0) behaves.
  explicit FakeProcesses(std::function<Behaviour(std::size_t n)> behaviour, std::optional<Stop> stop = {});
  ~FakeProcesses();
  FakeProcesses(const FakeProcesses&) = delete;
  FakeProcesses& operator=(const FakeProcesses&) = delete;

  const std::vector<Spawned>& spawned() const { return spawned_; }
  const std::vector<Sent>& sent() const { return sent_; }
  // The signals (not the probes of signal 0) that reached a process not yet reaped.
  const std::vector<Sent>& reached() const { return reached_; }
  // The most processes that were running (started and not yet reaped) at once.
  std::size_t most_at_once() const { return most_at_once_; }
  // Processes that were started and never reaped.
  std::size_t unreaped() const;

  // The value of NAME in a started process's environment, or "".
  static std::string env_value(const Spawned& s, const std::string& name);

 private:
  struct Process {
    Behaviour behaviour;
    std::optional<int> status;  // how it ended, once it has
    bool reaped = false;
    bool announced = false;     // its SIGCHLD was given out
  };
  static FakeProcesses* current_;
  static int spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                   const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
  static pid_t wait(pid_t pid, int* status, int options);
  static int kill(pid_t pid, int signal);
  static int take_signal(const sigset_t* set, siginfo_t* info, const struct timespec* timeout);

  std::size_t running() const;

  std::function<Behaviour(std::size_t)> behaviour_;
  std::optional<Stop> stop_;
  bool stop_given_ = false;
  std::size_t ended_ = 0;
  std::map<pid_t, Process> processes_;
  std::vector<Spawned> spawned_;
  std::vector<Sent> sent_, reached_;
  std::size_t most_at_once_ = 0;
  std::optional<posix::ReplacedSystemCalls> replaced_;
};

}  // namespace linex::testing
