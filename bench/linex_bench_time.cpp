// linex-bench-time: runs one command once and appends "WALL_S USER_S SYS_S MAXRSS_KB" to FILE.
//
//   linex-bench-time FILE PROGRAM [ARGS...]
//
// Wall time is taken around fork, exec and wait (monotonic clock, microseconds); user and
// system time and the peak resident set come from the child's rusage. The child inherits the
// caller's standard streams.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }
double seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: linex-bench-time FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::execvp(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr) return 2;
  std::fprintf(out, "%.6f %.6f %.6f %ld\n", seconds(end) - seconds(start), seconds(usage.ru_utime),
               seconds(usage.ru_stime), usage.ru_maxrss);
  std::fclose(out);
  // The command's own failure is the caller's to see.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
