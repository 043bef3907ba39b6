#include "support/fake_processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

namespace linex::testing {

namespace {

// Wait statuses as the kernel makes them: WIFEXITED/WEXITSTATUS and WIFSIGNALED/WTERMSIG
// read these back.
int exit_status(int code) { return (code & 0xff) << 8; }
int signal_status(int signal) { return signal & 0x7f; }

// The first pid handed out: far above any real one, so that a stray call to the operating
// system with it finds no process.
constexpr pid_t kFirstPid = 4'000'000;

}  // namespace

FakeProcesses* FakeProcesses::current_ = nullptr;

FakeProcesses::FakeProcesses(std::function<Behaviour(std::size_t n)> behaviour, std::optional<Stop> stop)
    : behaviour_(std::move(behaviour)), stop_(stop) {
  posix::SystemCalls calls = posix::operating_system_calls();
  calls.posix_spawn = spawn;
  calls.posix_spawnp = spawn;
  calls.waitpid = wait;
  calls.kill = kill;
  calls.sigtimedwait = take_signal;
  current_ = this;
  replaced_.emplace(calls);
}

FakeProcesses::~FakeProcesses() {
  replaced_.reset();
  current_ = nullptr;
}

std::size_t FakeProcesses::running() const {
  std::size_t n = 0;
  for (const auto& [pid, p] : processes_) n += p.reaped ? 0 : 1;
  return n;
}

std::size_t FakeProcesses::unreaped() const { return running(); }

std::string FakeProcesses::env_value(const Spawned& s, const std::string& name) {
  for (const std::string& e : s.env) {
    if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
  }
  return "";
}

int FakeProcesses::spawn(pid_t* pid, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t* attr,
                         char* const argv[], char* const envp[]) {
  FakeProcesses& f = *current_;
  Spawned s;
  s.pid = kFirstPid + static_cast<pid_t>(f.spawned_.size());
  for (char* const* a = argv; *a != nullptr; ++a) s.argv.emplace_back(*a);
  for (char* const* e = envp; *e != nullptr; ++e) s.env.emplace_back(*e);
  short flags = 0;
  s.own_group = attr != nullptr && ::posix_spawnattr_getflags(attr, &flags) == 0 && (flags & POSIX_SPAWN_SETPGROUP) != 0;
  f.processes_[s.pid] = Process{f.behaviour_(f.spawned_.size()), {}, false, false};
  f.spawned_.push_back(s);
  f.most_at_once_ = std::max(f.most_at_once_, f.running());
  *pid = s.pid;
  return 0;
}

pid_t FakeProcesses::wait(pid_t pid, int* status, int options) {
  FakeProcesses& f = *current_;
  for (auto& [p, process] : f.processes_) {
    if ((pid != -1 && pid != p) || process.reaped || !process.status) continue;
    process.reaped = true;
    *status = *process.status;
    return p;
  }
  if (f.running() == 0) {
    errno = ECHILD;
    return -1;
  }
  // Nothing has ended: a blocking wait would wait forever, as no clock moves here.
  EXPECT_TRUE(options & WNOHANG) << "a blocking waitpid for processes that never end";
  if (!(options & WNOHANG)) {
    errno = ECHILD;
    return -1;
  }
  return 0;
}

int FakeProcesses::kill(pid_t pid, int signal) {
  FakeProcesses& f = *current_;
  f.sent_.push_back({pid, signal});
  const auto it = f.processes_.find(pid < 0 ? -pid : pid);
  if (it == f.processes_.end() || it->second.reaped) {
    errno = ESRCH;
    return -1;
  }
  Process& p = it->second;
  if (signal != 0) f.reached_.push_back({pid, signal});
  const bool ends = signal == SIGKILL || (signal != 0 && !(signal == SIGTERM && p.behaviour.ignores_sigterm));
  if (ends && !p.status) p.status = signal_status(signal);
  return 0;
}

int FakeProcesses::take_signal(const sigset_t*, siginfo_t*, const struct timespec* timeout) {
  FakeProcesses& f = *current_;
  if (f.stop_ && !f.stop_given_ && f.spawned_.size() >= f.stop_->started && f.ended_ >= f.stop_->ended) {
    f.stop_given_ = true;
    return f.stop_->signal;
  }
  // A process that ended and was not yet announced, then one that ends by itself now.
  for (const bool by_itself : {false, true}) {
    for (auto& [pid, p] : f.processes_) {
      if (p.announced || p.reaped) continue;
      if (by_itself && !p.status) {
        if (p.behaviour.exits) p.status = exit_status(*p.behaviour.exits);
        if (p.behaviour.ends_by_signal != 0) p.status = signal_status(p.behaviour.ends_by_signal);
      }
      if (!p.status) continue;
      p.announced = true;
      ++f.ended_;
      return SIGCHLD;
    }
  }
  // Nothing will ever happen: only a short wait (the end of a grace) may pass.
  const bool long_wait = timeout == nullptr || timeout->tv_sec >= 1;
  EXPECT_FALSE(long_wait && f.running() > 0) << "the worker waits for processes that never end";
  if (long_wait && f.running() > 0) return SIGKILL;  // unblocks the worker; the test has failed
  errno = EAGAIN;
  return -1;
}

}  // namespace linex::testing
