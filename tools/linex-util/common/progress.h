// A progress line on standard error for a long pass over large files, for someone watching a
// terminal: shown only when standard error is a terminal and a file of the pass is over
// 100 MB, rewritten in place as the percentage grows, and erased when the pass ends.
#pragma once

#include <cstdint>
#include <string>

namespace linex::util {

// Whether standard error is a terminal, where someone may watch a progress line.
bool standard_error_is_terminal();

class Progress {
 public:
  // `what` names the pass ("checking fort.11"); `total_bytes` is what it reads in all,
  // `largest_file_bytes` the size of its largest file.
  Progress(std::string what, std::uint64_t total_bytes, std::uint64_t largest_file_bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done_bytes` of the total have been read. Cheap when nothing changes on the screen.
  void update(std::uint64_t done_bytes);

 private:
  std::string what_;
  std::uint64_t total_ = 0;
  bool active_ = false;
  int shown_percent_ = -1;
};

}  // namespace linex::util
