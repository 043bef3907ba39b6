/*
 * Draws a percentage on one line of standard error and repaints it in place. The constructor
 * decides once whether to draw and shows 0 %, update() repaints when the whole percentage changes,
 * and the destructor erases the line.
 */
#include "linex-util/common/progress.h"

#include <unistd.h>

#include <cstdio>

#include "system/posix_io.h"

namespace linex::util {

namespace {

constexpr std::uint64_t kLargeFileBytes = 100'000'000;  // 100 MB

}  // namespace

bool standard_error_is_terminal() { return posix::is_terminal(STDERR_FILENO); }

Progress::Progress(std::string what, std::uint64_t total_bytes, std::uint64_t largest_file_bytes)
    : what_(std::move(what)),
      total_(total_bytes),
      active_(largest_file_bytes > kLargeFileBytes && standard_error_is_terminal()) {
  update(0);
}

Progress::~Progress() {
  if (!active_) return;
  std::fputs("\r\033[K", stderr);  // back to the start of the line, erase it
  std::fflush(stderr);
}

void Progress::update(std::uint64_t done_bytes) {
  if (!active_ || total_ == 0) return;
  // Rounded down to a whole percent: 1,999 of 100,000 bytes still gives 1, so the terminal is left
  // alone.
  const int percent = static_cast<int>(done_bytes * 100 / total_);
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  std::fprintf(stderr, "\r%s: %3d %% of %.1f GB", what_.c_str(), percent, static_cast<double>(total_) / 1e9);
  std::fflush(stderr);
}

}  // namespace linex::util
