// Test support: temporary run directories and running the real programs in them.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "format/write_batches.h"

namespace linex::testing {

using Bytes = std::vector<unsigned char>;

// The header fields the tests set; everything else is zero unless `raw_payload` is given.
struct HeaderSpec {
  std::int32_t nlines = 0;
  std::int32_t ifvac = 0;
  double wlbeg = 400.0;       // nm
  double wlend = 410.0;       // nm
  double resolution = 500000.0;
  std::int32_t payload_size = 2848;  // 2848 (read form) or 2856 (written form) or anything else
};

// The payload of a run header record for `header_spec` (RATIOLG = ln(1 + 1/R), RATIO = 1 + 1/R).
Bytes header_payload(const HeaderSpec& header_spec);

// `payload` framed as one sequential record.
Bytes framed(const Bytes& payload);

// The IWL of a vacuum wavelength in nm (nearest index).
std::int32_t iwl_of(double vacuum_nm);

// A packed line selected for conversion as neutral iron (ISPX 151) unless told otherwise.
PackedLine line_at(std::int32_t iwl, std::int16_t ispc = -3510);

Bytes packed_list(const std::vector<PackedLine>& lines);
// The whole records of a packed list, decoded.
std::vector<PackedLine> packed_records(const Bytes& list);

// `a` followed by `b`.
Bytes concat(Bytes a, const Bytes& b);

// `n` framed records of `payload_size` bytes, each filled with its own byte value (0xA0 + i).
Bytes filler_records(std::size_t n, std::size_t payload_size);

// Splits a sequential record file into its payloads; fails the test on bad framing.
std::vector<Bytes> records_of(const Bytes& file);

// The names in directory `dir` but "." and "..", sorted; none when it cannot be read.
std::vector<std::string> directory_entries(const std::string& dir);

struct RunOptions {
  std::map<std::string, std::string> env;  // added to a minimal environment (PATH, HOME)
  std::vector<std::string> unset;          // removed from it
  // Run without root's power over file permissions: as kUnprivilegedUid when the tests run as
  // root, as the test's own user otherwise (which has no such power to begin with).
  bool unprivileged = false;
  std::optional<std::int64_t> file_size_limit;  // RLIMIT_FSIZE, bytes
  std::optional<std::int64_t> address_space_limit;  // RLIMIT_AS, bytes
  std::optional<std::int64_t> open_files_limit;     // RLIMIT_NOFILE, descriptors
  enum class Stdout { kPipe, kClosed, kBrokenPipe, kDevFull } stdout_mode = Stdout::kPipe;
  std::string program;                     // default: the linex binary
  std::vector<std::string> args;
  // Hang guard: SIGALRM ends the program after this many seconds (a run that should never wait
  // shows up as RunResult::signal == SIGALRM instead of stalling the test suite).
  std::optional<unsigned> deadline_seconds;
  std::string cwd;                         // working directory; default: the run directory
  std::string stdin_file;                  // standard input reads this file; default /dev/null
  // Sends `signal` to the program `after_ms` milliseconds after it was started (0: none), or,
  // with `send_once_present`, after_ms after a directory entry whose name starts with it
  // appeared in the run directory (looked for every millisecond).
  struct Signal {
    int signal = 0;
    int after_ms = 0;
  } send;
  std::string send_once_present;
  // Or, with `send_once_all_exist`, after_ms after every one of these paths (relative to the run
  // directory) exists: the moment a test needs, not one it hopes a run reaches in time.
  std::vector<std::string> send_once_all_exist;
};

struct RunResult {
  int exit_status = -1;  // exit status, or -1 when a signal ended the process
  int signal = 0;        // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const Bytes& bytes) const;
  void write_text(const std::string& name, const std::string& text) const;
  void append(const std::string& name, const Bytes& bytes) const;
  // Cuts or extends (with zeros) a file to `size` bytes.
  void resize(const std::string& name, std::uint64_t size) const;
  Bytes read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void chmod(const std::string& name, mode_t mode) const;

  // Name and content of every regular file directly in the directory.
  std::map<std::string, Bytes> snapshot() const;

  // fort.93 from `header_spec`, fort.11 from `lines`, empty fort.12 and fort.14.
  void make_run(const HeaderSpec& header_spec, const std::vector<PackedLine>& lines) const;

  RunResult run(const RunOptions& options = {}) const;

 private:
  std::string path_;
};

// A line list whose run with the default HeaderSpec window converts exactly `count` lines: one
// line below the window that is never converted (ISPC 1), then `count` lines one IWL apart from
// 405 nm on. (Where the first-record search lands on a list that starts inside the window is a
// matter of its own; the leading line keeps these counts independent of it.)
std::vector<PackedLine> selected_lines(std::size_t count);

// make_run() with the default header and selected_lines(lines), then `runs` runs of linex, each
// of which must succeed: NLINES = runs * lines.
void make_clean_runs(const RunDir& dir, std::size_t lines, int runs);

// The start of a failure report on standard error: the system error line "forrtl: <sys>\n"
// (none when `sys` is empty), then "forrtl: severe (<error>): <text>\n".
std::string report_start(int error, const std::string& text, const std::string& sys = "");

// Success when the run exited with status error mod 256, and its standard error is
// report_start(error, text, sys) followed by the traceback block.
::testing::AssertionResult ended_with(const RunResult& r, int error, const std::string& text,
                                      const std::string& sys = "");

// A copy of `program` that any user can start, in a fresh directory `holder` keeps (and removes
// with it): another user may not be able to reach the build tree.
std::string program_for_other_users(const std::string& program, std::optional<RunDir>& holder);

// Runs the companion tool in `dir` with `args`, and `env` added to the environment.
RunResult util(const RunDir& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {});

// `content` written as `name` into a fresh directory and packed there by `linex-util pack name out`
// with `options` after: the program's result and the output's bytes (empty when it failed, which
// fails the test too).
struct PackRun {
  RunResult result;
  Bytes list;
};
PackRun pack_text(const std::string& name, const std::string& content, const std::vector<std::string>& options = {});

// The exit status a sanitizer report ends a child with ("exitcode=N" in ASAN_OPTIONS or
// UBSAN_OPTIONS of `env`), or -1 when none is set.
int sanitizer_exit_status(const std::map<std::string, std::string>& env);

// Fails the calling test when the child's standard error holds a sanitizer report, or the child
// ended with the sanitizers' exit status `sanitizer_status` (a report may have gone elsewhere,
// e.g. after FORT0 moved standard error into a file).
void expect_no_sanitizer_report(const RunResult& r, int sanitizer_status);

// The bytes of a file as text.
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// True in an AddressSanitizer build: its programs reserve terabytes of address space for the
// sanitizer's shadow memory, so a limit on address space tells nothing about their memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

// The user id tests running as root switch to, to run without root's power over file
// permissions.
inline constexpr uid_t kUnprivilegedUid = 65534;

// The user id a child switches to for RunOptions::unprivileged: kUnprivilegedUid under root,
// none (stay as the test's own user) otherwise.
std::optional<uid_t> unprivileged_user();

// In a forked child: switches to `uid` (user and group) when it is set, or leaves with status
// 252/253 when that fails.
void switch_user_in_child(std::optional<uid_t> uid);

}  // namespace linex::testing
