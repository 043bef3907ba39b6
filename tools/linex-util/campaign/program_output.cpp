/*
 * Runs another program while collecting its two output streams, and uses that to decide which
 * linex a campaign starts. run_program reads both pipes in one poll loop, so a child that fills
 * one pipe while the other is quiet does not block. default_linex lists candidates in order of
 * preference and puts each existing one to why_not_linex, which checks the file first and then
 * asks it for its version through run_program. The reasons for refusal are gathered into the final
 * error.
 */
#include "linex-util/campaign/program_output.h"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/common/argument_array.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/campaign/built_programs.h"
#include "system/posix_io.h"

extern char** environ;

namespace linex::util {

// argv must hold at least the program's name, since argv[0] is both what is started and what the
// error messages name.
ProgramOutput run_program(const std::vector<std::string>& argv, std::optional<ProgramLimits> limits) {
  int out_pipe[2], err_pipe[2];
  if (const posix::Result r = posix::make_pipe(out_pipe); !r.ok()) {
    throw DataError("cannot make a pipe: " + system_message(argv[0], r.error));
  }
  if (const posix::Result r = posix::make_pipe(err_pipe); !r.ok()) {
    (void)posix::close_fd(out_pipe[0]);
    (void)posix::close_fd(out_pipe[1]);
    throw DataError("cannot make a pipe: " + system_message(argv[0], r.error));
  }
  std::vector<std::string> args = argv;
  const std::vector<char*> av = argument_array(args);
  posix::SpawnFiles files;
  // The child writes to these ends. The parent closes its own copies right after the spawn,
  // because a pipe reports end of file only once no write end is left open.
  files.out = out_pipe[1];
  files.err = err_pipe[1];
  const posix::Result spawned = posix::spawn_process(argv[0], "", av.data(), environ, files);
  (void)posix::close_fd(out_pipe[1]);
  (void)posix::close_fd(err_pipe[1]);
  ProgramOutput result;
  if (spawned.ok()) {
    const auto pid = static_cast<pid_t>(spawned.value);
    const auto deadline = std::chrono::steady_clock::now() + (limits ? limits->time : std::chrono::milliseconds(0));
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
      int timeout_ms = -1;
      if (limits) {
        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as expired. The floor of
        // 0 matters too: poll takes a negative timeout as no timeout at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        timeout_ms = static_cast<int>(std::max<long long>(0, left.count()));
      }
      const posix::Result ready = posix::poll_files(fds, 2, timeout_ms);
      if (!ready.ok()) break;
      // Zero ready files means the deadline passed. The byte limit is tested before reading, so a
      // stream may overshoot by a block: with a limit of 4096, a read of 5000 bytes is kept and
      // the next round kills the child. That round does come, since a stream counts as closed only
      // after a further read gives nothing.
      if (ready.value == 0 || (limits && result.out.size() + result.err.size() > limits->output_bytes)) {
        (void)posix::send_signal(pid, SIGKILL);
        result.cut_short = true;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // POLLHUP can come without POLLIN once the writer has closed; the read that follows then
        // returns 0 and retires the stream.
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buf[8192];
        const posix::Result read = posix::read_some(fds[i].fd, buf, sizeof buf);
        const std::size_t got = read.ok() ? read.bytes() : 0;
        (i == 0 ? result.out : result.err).append(buf, got);
        if (got == 0) {
          // poll ignores a negative descriptor. The real one stays in out_pipe or err_pipe and is
          // closed after the loop.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    int status = 0;
    while (posix::wait_child(pid, &status, 0).error == EINTR) {
    }
    // After a signal exit_status stays -1, so a caller that tests only for a nonzero status also
    // catches a killed program.
    if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    } else {
      result.exit_status = WEXITSTATUS(status);
    }
  }
  (void)posix::close_fd(out_pipe[0]);
  (void)posix::close_fd(err_pipe[0]);
  // Thrown only here, once both read ends are closed, so a failed start leaks no descriptor.
  if (!spawned.ok()) throw DataError("cannot start " + system_message(argv[0], spawned.error));
  return result;
}

namespace {

// The directories PATH names, in its order ("." for an empty entry; /usr/bin and /bin without
// PATH).
std::vector<std::string> path_directories() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::vector<std::string> found;
  std::size_t at = 0;
  // With <= an empty entry at the end still counts: "/bin:" gives "/bin" and then ".", because at
  // equals the length on the second pass.
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    found.push_back(end > at ? dirs.substr(at, end - at) : ".");
    at = end + 1;
  }
  return found;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& name) {
  for (const std::string& dir : path_directories()) {
    const std::string candidate = dir + "/" + name;
    if (is_executable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string own_program() {
  std::string self;
  if (const int error = read_symlink("/proc/self/exe", self); error != 0) {
    throw DataError("cannot find this program: " + system_message("/proc/self/exe", error));
  }
  return self;
}

namespace {

// What `linex --version` may take: far more time than it needs, started from a file server on a
// busy node, and far more than its one line; a bound on a program named linex that never answers
// or never stops printing.
constexpr ProgramLimits kVersionLimits{std::chrono::seconds(10), 4096};

// Whether `out` is what `linex --version` prints: "linex ", a version of digits and dots that
// begins with a digit, and one newline.
bool is_linex_version(const std::string& out) {
  const std::string prefix = "linex ";
  // Two characters past the prefix are the least possible, a digit and the newline as in "linex
  // 1\n", so version below is never empty and front() is valid.
  if (out.rfind(prefix, 0) != 0 || out.size() < prefix.size() + 2 || out.back() != '\n') return false;
  const std::string version = out.substr(prefix.size(), out.size() - prefix.size() - 1);
  if (version.front() < '0' || version.front() > '9') return false;
  return version.find_first_not_of("0123456789.") == std::string::npos;
}

// The directory part of an absolute name.
std::string directory_of(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Every linex named in PATH, in its order, by absolute name.
std::vector<std::string> linexes_on_path() {
  std::vector<std::string> found;
  for (const std::string& dir : path_directories()) {
    if (status_of(dir + "/linex").ok()) found.push_back(absolute_name(dir + "/linex"));
  }
  return found;
}

// Whether this program is the very file the build made (the same file, however its name is
// spelled), not a copy of it elsewhere.
bool is_built_linex_util() {
  const PathStatus self = status_of("/proc/self/exe");
  const PathStatus built = status_of(kBuiltLinexUtil);
  return self.ok() && built.ok() && self.status.identity == built.status.identity;
}

}  // namespace

std::optional<std::string> why_not_linex(const std::string& path) {
  const PathStatus s = status_of(path);
  if (!s.ok()) return system_message(path, s.error);
  if (s.status.directory()) return path + " is a directory";
  if (!s.status.regular()) return path + " is not a regular file";
  if (!is_executable(path)) return path + " may not be executed";
  ProgramOutput version;
  try {
    // The file checks come first because this step really executes the candidate. A failure to
    // start becomes a reason like the others, so default_linex can go on to the next one.
    version = run_program({path, "--version"}, kVersionLimits);
  } catch (const DataError& e) {
    return e.what();
  }
  // Tested before the exit status: a killed program usually has status -1 and would otherwise get
  // the less exact message below. The figures in the text repeat kVersionLimits and must change
  // with it.
  if (version.cut_short) {
    return path + " does not answer --version as linex does (it ran over 10 s or printed over 4096 bytes)";
  }
  if (version.exit_status != 0 || !is_linex_version(version.out)) {
    return path + " does not answer --version as linex does ('linex VERSION')";
  }
  return std::nullopt;
}

std::string default_linex() {
  const std::string self = own_program();
  std::vector<std::string> candidates{directory_of(self) + "/linex"};
  const bool built_here = is_built_linex_util();
  // Placed ahead of the PATH entries, so a linex-util run from its build tree prefers the linex
  // built with it to an installed one.
  if (built_here) candidates.push_back(kBuiltLinex);
  const std::vector<std::string> on_path = linexes_on_path();
  candidates.insert(candidates.end(), on_path.begin(), on_path.end());
  std::string passed_over;
  for (const std::string& candidate : candidates) {
    if (!status_of(candidate).ok()) continue;  // nothing of that name there
    const std::optional<std::string> why = why_not_linex(candidate);
    if (!why) return candidate;
    // Each refusal adds its reason, so the final message accounts for the candidates that existed
    // but could not be used.
    passed_over += "; passed over " + *why;
  }
  throw DataError("no linex to run: none beside " + self + (built_here ? " or in its build tree" : "") +
                  " and none on PATH" + passed_over + "; give the program with --command");
}

}  // namespace linex::util
