/*
 * Runs a program to its end while collecting both of its output streams, and works out which
 * program file to run. Output is drained before the child is waited for, because a child blocked
 * on a full pipe would never exit. The default linex is sought first by position relative to this
 * executable, then through the same PATH search that other callers can use.
 */
#include "linex-util/campaign/program_output.h"

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "linex-util/common/errors.h"
#include "linex-util/common/argument_array.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_names.h"
#include "system/posix_io.h"

extern char** environ;

namespace linex::util {

ProgramOutput run_program(const std::vector<std::string>& argv) {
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
  files.out = out_pipe[1];
  files.err = err_pipe[1];
  // The write ends are closed here straight after the spawn, whether it worked or not. While this
  // process held them, the reads below would never reach end of file.
  const posix::Result spawned = posix::spawn_process(argv[0], "", av.data(), environ, files);
  (void)posix::close_fd(out_pipe[1]);
  (void)posix::close_fd(err_pipe[1]);
  ProgramOutput result;
  if (spawned.ok()) {
    // Both pipes are watched together: reading one to its end first could leave the child stuck
    // writing to the other.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
      if (!posix::poll_files(fds, 2, -1).ok()) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buf[8192];
        const posix::Result read = posix::read_some(fds[i].fd, buf, sizeof buf);
        const std::size_t got = read.ok() ? read.bytes() : 0;
        (i == 0 ? result.out : result.err).append(buf, got);
        // End of file and a failed read both finish the stream. poll ignores an entry with a
        // negative descriptor, so the other stream goes on alone.
        if (got == 0) {
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    int status = 0;
    const auto pid = static_cast<pid_t>(spawned.value);
    while (posix::wait_child(pid, &status, 0).error == EINTR) {
    }
    // After a signal exit_status keeps its -1, so it cannot be mistaken for a normal exit.
    if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    } else {
      result.exit_status = WEXITSTATUS(status);
    }
  }
  (void)posix::close_fd(out_pipe[0]);
  (void)posix::close_fd(err_pipe[0]);
  if (!spawned.ok()) throw DataError("cannot start " + system_message(argv[0], spawned.error));
  return result;
}

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  // The bound includes the size itself so that a trailing colon yields one last empty entry. An
  // empty entry means the current directory: "/a:" looks in "/a" and then in ".".
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
    const std::string candidate = dir + "/" + name;
    if (is_executable(candidate)) return candidate;
    at = end + 1;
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

std::string default_linex() {
  const std::string self = own_program();
  const std::string bin = self.substr(0, self.find_last_of('/'));
  const std::string parent = bin.substr(0, bin.find_last_of('/'));
  // For /b/tools/linex-util the candidates are /b/tools/linex and then /b/linex; PATH is asked
  // only when neither is executable.
  for (const std::string& candidate : {bin + "/linex", parent + "/linex"}) {
    if (is_executable(candidate)) return candidate;
  }
  if (std::optional<std::string> found = find_on_path("linex")) return *found;
  throw DataError("no linex to run: none beside " + self + " and none on PATH; give the program with --command");
}

}  // namespace linex::util
