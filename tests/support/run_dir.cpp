/*
 * Builds input files for the programs under test, runs the real binaries on them in temporary
 * directories and judges how they ended. Header fields and packed lines are encoded to bytes,
 * RunDir writes them as files, and RunDir::run forks, executes a program and collects its output
 * and end in a RunResult. The checking helpers then work on that result or on bytes read back from
 * the directory. A RunDir owns its directory, so whatever a test needs from it must be read before
 * the object goes.
 */
#include "support/run_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/run_header.h"

namespace linex::testing {

// The fields go into a full-size buffer first and only the common length is copied out, so a short
// payload_size cuts the header off instead of writing past its end: size 100 gives its first 100
// bytes. A size beyond the buffer leaves zeros at the end.
Bytes header_payload(const HeaderSpec& header_spec) {
  // A negative size would turn into a huge std::size_t, so it counts as 0 here.
  Bytes p(static_cast<std::size_t>(std::max(header_spec.payload_size, 0)), 0);
  Bytes full(RunHeader::kWrittenSize + 64, 0);
  store_i32(full.data() + RunHeader::kNlines, header_spec.nlines);
  store_i32(full.data() + RunHeader::kIfvac, header_spec.ifvac);
  store_f64(full.data() + RunHeader::kWlbeg, header_spec.wlbeg);
  store_f64(full.data() + RunHeader::kWlend, header_spec.wlend);
  store_f64(full.data() + RunHeader::kResolu, header_spec.resolution);
  store_f64(full.data() + RunHeader::kRatio, 1.0 + 1.0 / header_spec.resolution);
  // For R = 500000 the ratio is 1.000002 and its logarithm about 1.999998e-6.
  store_f64(full.data() + RunHeader::kRatiolg, std::log(1.0 + 1.0 / header_spec.resolution));
  std::copy(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(p.size(), full.size())), p.begin());
  return p;
}

// The byte count stands as a 4-byte word before and after the payload: 10 bytes become 18, with
// the payload at offset 4 and the closing word at 14. An empty payload gives two zero words.
Bytes framed(const Bytes& payload) {
  Bytes r(payload.size() + 8);
  store_i32(r.data(), static_cast<std::int32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), r.begin() + 4);
  store_i32(r.data() + 4 + payload.size(), static_cast<std::int32_t>(payload.size()));
  return r;
}

// The index is logarithmic: one step multiplies the wavelength by exp(kWlstep), so equal index
// distances are equal wavelength ratios, not equal distances in nm.
std::int32_t iwl_of(double vacuum_nm) {
  return static_cast<std::int32_t>(std::lround(std::log(vacuum_nm) / kWlstep));
}

// Only the index and `ispc` vary. The other fields are fixed, so differences between converted
// lines come from these two arguments alone.
PackedLine line_at(std::int32_t iwl, std::int16_t ispc) {
  PackedLine l;
  l.iwl = iwl;
  l.ispc = ispc;
  l.ixen = 19384;
  l.ixgf = 15384;
  l.ixd1 = 24884;
  l.ixd2 = 10384;
  l.ixd3 = 9384;
  return l;
}

// The records stand back to back without length words, unlike those made by framed().
Bytes packed_list(const std::vector<PackedLine>& lines) {
  Bytes r(lines.size() * PackedLine::kSize);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].encode(r.data() + i * PackedLine::kSize);
  return r;
}

std::vector<PackedLine> packed_records(const Bytes& list) {
  std::vector<PackedLine> out;
  // The bound asks for a whole record, so leftover bytes at the end are ignored rather than
  // decoded past the buffer.
  for (std::size_t at = 0; at + PackedLine::kSize <= list.size(); at += PackedLine::kSize) {
    out.push_back(PackedLine::decode(list.data() + at));
  }
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes filler_records(std::size_t n, std::size_t payload_size) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) {
    // The fill value wraps at 256: record 95 holds 0xFF and record 96 holds 0x00, so values repeat
    // only from record 256 on.
    const Bytes record = framed(Bytes(payload_size, static_cast<unsigned char>(0xA0 + i)));
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  // When the directory could not be opened the condition is null at once and the result stays
  // empty.
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (d) ::closedir(d);
  // readdir gives no particular order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Bytes> records_of(const Bytes& file) {
  std::vector<Bytes> out;
  std::size_t at = 0;
  while (at < file.size()) {
    // EXPECT_LE only notes the failure and goes on. The break after it is what keeps the next load
    // inside the buffer, and the records found so far are still returned.
    EXPECT_LE(at + 4, file.size()) << "truncated length word at " << at;
    if (at + 4 > file.size()) break;
    const auto n = static_cast<std::size_t>(load_i32(file.data() + at));
    EXPECT_LE(at + 8 + n, file.size()) << "truncated record at " << at;
    if (at + 8 + n > file.size()) break;
    // A closing word that differs fails the test, but the payload is kept and the walk goes on by
    // the leading word.
    EXPECT_EQ(load_i32(file.data() + at + 4 + n), static_cast<std::int32_t>(n));
    out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += n + 8;
  }
  return out;
}

std::vector<PackedLine> selected_lines(std::size_t count) {
  // 390 nm lies below the default window of 400 to 410 nm, and coming first it keeps the list in
  // ascending index order.
  std::vector<PackedLine> lines{line_at(iwl_of(390.0), 1)};
  for (std::size_t i = 0; i < count; ++i) {
    lines.push_back(line_at(iwl_of(405.0) + static_cast<std::int32_t>(i)));
  }
  return lines;
}

void make_clean_runs(const RunDir& dir, std::size_t lines, int runs) {
  // This happens once, before the loop, so the later runs find the files as the earlier ones left
  // them.
  dir.make_run({}, selected_lines(lines));
  for (int i = 0; i < runs; ++i) {
    const RunResult r = dir.run();
    // ASSERT_EQ returns from this function only; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
}

std::string report_start(int error, const std::string& text, const std::string& sys) {
  std::string start = sys.empty() ? "" : "forrtl: " + sys + "\n";
  return start + "forrtl: severe (" + std::to_string(error) + "): " + text + "\n";
}

::testing::AssertionResult ended_with(const RunResult& r, int error, const std::string& text,
                                      const std::string& sys) {
  const std::string start = report_start(error, text, sys);
  // This comes first because exit_status is still -1 after a signal and would give a misleading
  // message below.
  if (r.signal != 0) {
    return ::testing::AssertionFailure() << "ended by signal " << r.signal << "; stderr:\n" << r.err;
  }
  // A process passes on only the low 8 bits of its status, so error 300 would be seen as 44.
  if (r.exit_status != error % 256) {
    return ::testing::AssertionFailure() << "exit status " << r.exit_status << ", expected "
                                         << error % 256 << "; stderr:\n" << r.err;
  }
  if (r.err.compare(0, start.size(), start) != 0) {
    return ::testing::AssertionFailure() << "stderr starts\n" << r.err << "expected it to start\n" << start;
  }
  // The prefix matched, so standard error is at least as long as `start` and substr cannot throw.
  const std::string rest = r.err.substr(start.size());
  const std::size_t header_end = rest.find('\n');
  // The traceback's first line must begin with "Image" and be exactly 79 characters long; a
  // missing newline gives npos and fails too.
  if (rest.compare(0, 5, "Image") != 0 || header_end != 79) {
    return ::testing::AssertionFailure() << "no traceback block after the message line:\n" << rest;
  }
  return ::testing::AssertionSuccess();
}

RunDir::RunDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/linex-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  // Runs under an unprivileged user id must be able to enter and create files here.
  ::chmod(path_.c_str(), 0777);
}

RunDir::~RunDir() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void RunDir::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + file(name));
}

void RunDir::write_text(const std::string& name, const std::string& text) const {
  write(name, Bytes(text.begin(), text.end()));
}

void RunDir::append(const std::string& name, const Bytes& bytes) const {
  std::ofstream f(file(name), std::ios::binary | std::ios::app);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot append to " + file(name));
}

void RunDir::resize(const std::string& name, std::uint64_t size) const {
  std::filesystem::resize_file(file(name), size);
}

// A missing file gives the same empty result as an empty one; exists() tells them apart.
Bytes RunDir::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool RunDir::exists(const std::string& name) const {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // missing.
  return ::lstat(file(name).c_str(), &st) == 0;
}

void RunDir::chmod(const std::string& name, mode_t mode) const {
  // The leading :: is needed, since plain chmod would name this member function.
  if (::chmod(file(name).c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + file(name));
}

std::map<std::string, Bytes> RunDir::snapshot() const {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    // Subdirectories are not entered, and skipping special files such as pipes keeps read() from
    // blocking on them.
    if (entry.is_regular_file()) {
      const std::string name = entry.path().filename().string();
      files[name] = read(name);
    }
  }
  return files;
}

// The header is a framed record while the line list is raw. Writing truncates, so a second call
// also empties fort.12 and fort.14 of earlier results.
void RunDir::make_run(const HeaderSpec& header_spec, const std::vector<PackedLine>& lines) const {
  write("fort.93", framed(header_payload(header_spec)));
  write("fort.11", packed_list(lines));
  write("fort.12", {});
  write("fort.14", {});
}


namespace {

// The sanitizer runtimes' settings reach the child, whose binary is sanitized in a sanitizer
// build; the program itself never reads them.
constexpr const char* kSanitizerVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

}  // namespace

// The variables are searched in the order of the array and the first "exitcode=" wins. In
// "exitcode=86:halt_on_error=1" the number starts 9 characters after the match and atoi stops at
// the colon, giving 86.
int sanitizer_exit_status(const std::map<std::string, std::string>& env) {
  for (const char* name : kSanitizerVariables) {
    const auto it = env.find(name);
    if (it == env.end()) continue;
    const std::size_t at = it->second.find("exitcode=");
    if (at != std::string::npos) return std::atoi(it->second.c_str() + at + 9);
  }
  return -1;
}

void expect_no_sanitizer_report(const RunResult& r, int sanitizer_status) {
  for (const char* marker : {"runtime error:", "AddressSanitizer", "LeakSanitizer",
                             "UndefinedBehaviorSanitizer"}) {
    if (r.err.find(marker) != std::string::npos) {
      ADD_FAILURE() << "sanitizer report from the child:\n" << r.err;
      // One report can hold several of the markers, so the first match ends the search with a
      // single failure.
      return;
    }
  }
  // The test for > 0 matters: -1 means no status is set, but it is also the exit_status of a child
  // ended by a signal.
  if (sanitizer_status > 0 && r.exit_status == sanitizer_status) {
    ADD_FAILURE() << "the child ended with the sanitizers' exit status " << sanitizer_status
                  << "; standard error:\n" << r.err;
  }
}

namespace {

// True when a directory entry of `dir` has a name that starts with `prefix`.
bool entry_present(const std::string& dir, const std::string& prefix) {
  std::error_code ec;
  // A directory that cannot be opened gives an empty range, and so false.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// An empty list gives true, which lets run() join this with the prefix condition when only one of
// them is set.
bool all_exist(const std::string& dir, const std::vector<std::string>& paths) {
  return std::all_of(paths.begin(), paths.end(), [&dir](const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(dir + "/" + p, ec);
  });
}

}  // namespace

// Everything that allocates (environment, arguments, program copy) is prepared before the fork.
// The child then sets up descriptors, limits and user and calls execve, while the parent drains
// both pipes, sends the requested signal when due and reaps the child. Setup failures in the child
// show as statuses 250 (directory), 251 (limits), 252 or 253 (user) and 254 (execve).
RunResult RunDir::run(const RunOptions& options) const {
  std::map<std::string, std::string> env;
  env["PATH"] = "/usr/bin:/bin";
  env["HOME"] = path_;
  for (const char* name : kSanitizerVariables) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // Additions come before removals, so a name given in both `env` and `unset` is absent from the
  // child's environment.
  for (const auto& [k, v] : options.env) env[k] = v;
  for (const auto& k : options.unset) env.erase(k);
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into env_strings, which must not grow or change from here until execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = options.program.empty() ? std::string(LINEX_BINARY) : options.program;
  std::optional<RunDir> program_copy_dir;  // removed with everything in it when the run is over
  const std::optional<uid_t> uid = options.unprivileged ? unprivileged_user() : std::nullopt;
  if (uid) program = program_for_other_users(program, program_copy_dir);
  // argv[0] is the path really started, so it names the copy when one was made.
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Without a reader the program's first write to standard output raises SIGPIPE, or fails with
  // EPIPE if the signal is ignored.
  if (options.stdout_mode == RunOptions::Stdout::kBrokenPipe) ::close(out_pipe[0]);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be written twice.
    if (::chdir(options.cwd.empty() ? path_.c_str() : options.cwd.c_str()) != 0) ::_exit(250);
    switch (options.stdout_mode) {
      case RunOptions::Stdout::kPipe:
      case RunOptions::Stdout::kBrokenPipe:
        ::dup2(out_pipe[1], 1);
        break;
      case RunOptions::Stdout::kClosed:
        ::close(1);
        break;
      case RunOptions::Stdout::kDevFull: {
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        const int fd = ::open("/dev/full", O_WRONLY);
        ::dup2(fd, 1);
        ::close(fd);
        break;
      }
    }
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    // For a broken pipe this end was already closed before the fork.
    if (options.stdout_mode != RunOptions::Stdout::kBrokenPipe) ::close(out_pipe[0]);
    // With standard output closed, this open can return descriptor 1 itself; closing `in` after
    // the dup2 leaves 1 closed again.
    const int in = ::open(options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::close(in);
    // The child starts with the default dispositions a shell would give it.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    if (options.file_size_limit) {
      struct rlimit lim {};
      // Soft and hard limit are lowered together, so a program without privileges cannot raise the
      // limit again.
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*options.file_size_limit);
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(251);
    }
    if (options.address_space_limit) {
      struct rlimit lim {};
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*options.address_space_limit);
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(251);
    }
    // Descriptors 0, 1 and 2 count towards this limit. It is set after the opens above, which a
    // low value could make fail.
    if (options.open_files_limit) {
      struct rlimit lim {};
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*options.open_files_limit);
      if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(251);
    }
    if (options.deadline_seconds) ::alarm(*options.deadline_seconds);  // survives execve
    // The switch comes last, so the directory change and the opening of standard input still use
    // the test's own rights.
    switch_user_in_child(uid);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(254);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's write ends had to be closed first: while it held them, the pipes would never
  // reach end of file and the loop below would not end.
  RunResult result;
  // Read both pipes without letting either fill up and stall the child.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  const bool have_out = options.stdout_mode != RunOptions::Stdout::kBrokenPipe;
  int open_count = have_out ? 2 : 1;
  // poll skips entries with a negative descriptor.
  if (!have_out) fds[0].fd = -1;
  auto started = std::chrono::steady_clock::now();
  bool signal_pending = options.send.signal != 0;
  bool waiting_for_entry =
      signal_pending && (!options.send_once_present.empty() || !options.send_once_all_exist.empty());
  // The loop ends when both pipes are closed, so a signal that has not come due by then is not
  // sent.
  while (open_count > 0) {
    int timeout_ms = -1;
    if (waiting_for_entry) {
      if ((options.send_once_present.empty() || entry_present(path_, options.send_once_present)) &&
          all_exist(path_, options.send_once_all_exist)) {
        waiting_for_entry = false;
        // The clock restarts here so that after_ms counts from the moment the entries were seen,
        // not from the start of the program.
        started = std::chrono::steady_clock::now();
      } else {
        // The short timeout brings the loop back to look again even when the child writes nothing.
        timeout_ms = 1;
      }
    }
    if (signal_pending && !waiting_for_entry) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // With after_ms 50 and 30 ms gone, poll waits at most 20 ms; with 60 ms gone the result is 0
      // and the signal goes out now.
      timeout_ms = std::max(0, options.send.after_ms - static_cast<int>(elapsed.count()));
      if (timeout_ms == 0) {
        ::kill(pid, options.send.signal);
        // The signal is sent once. The child has not been waited for yet, so its process id cannot
        // have passed to another process.
        signal_pending = false;
        timeout_ms = -1;
      }
    }
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // End of file may be reported as POLLHUP without POLLIN, and the read below must still
      // happen to see it and close the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  // Waiting comes after the pipes are drained; the other way round, a child blocked on a full pipe
  // would never exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  // The check uses the environment the child really got, and fails the test even when the caller
  // ignores the result.
  expect_no_sanitizer_report(result, sanitizer_exit_status(env));
  return result;
}

std::optional<uid_t> unprivileged_user() {
  if (::geteuid() == 0) return kUnprivilegedUid;
  return std::nullopt;
}

void switch_user_in_child(std::optional<uid_t> uid) {
  if (!uid.has_value()) return;
  const uid_t id = uid.value();
  // This drops root's supplementary groups, which could still grant access to files. EPERM is
  // tolerated, other errors are not.
  if (::setgroups(0, nullptr) != 0 && errno != EPERM) ::_exit(252);
  // The group goes first, because after setuid the process no longer has the right to change it.
  if (::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(253);
}

std::string program_for_other_users(const std::string& program, std::optional<RunDir>& holder) {
  // emplace() first removes a directory that `holder` already had, together with its files.
  holder.emplace();
  const std::string copy = holder->path() + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

RunResult util(const RunDir& dir, std::vector<std::string> args, std::map<std::string, std::string> env) {
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = std::move(args);
  o.env = std::move(env);
  return dir.run(o);
}

PackRun pack_text(const std::string& name, const std::string& content, const std::vector<std::string>& options) {
  RunDir dir;
  dir.write_text(name, content);
  std::vector<std::string> args = {"pack", name, "out"};
  args.insert(args.end(), options.begin(), options.end());
  // The bare file names work because run() starts the program inside the run directory.
  PackRun run{util(dir, args), {}};
  EXPECT_EQ(run.result.exit_status, 0) << name << ": " << run.result.err;
  // The output is read here because `dir` and its files are removed on return.
  if (run.result.exit_status == 0) run.list = dir.read("out");
  return run;
}

}  // namespace linex::testing
