// The title of a plot: what it shows, of which run, in which window.
//   "log gf of 62 lines, run halpha-run, window 655.5–657 nm in air"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linex::util {

struct TitleWindow {
  double begin_nm = 0.0;  // WLBEG and WLEND as the header holds them
  double end_nm = 0.0;
  bool air = false;       // IFVAC = 0
};

struct TitleFacts {
  std::uint64_t records = 0;         // the records of the line file, drawn or not
  std::string file_name;             // the line file's own name; named unless it is fort.14
  std::string run;                   // run_name() of the directory that holds it
  std::optional<TitleWindow> window;  // without a header, the title names no window
};

// "log gf of 62 lines[ in NAME], run RUN[, window 655.5–657 nm in air|in vacuum]"; the window's
// ends printed with at most four decimals, without trailing zeros.
std::string plot_title(const TitleFacts& facts);

// The title of the line file `path` (a name as given on the command line) of `records` records,
// its run named after the directory that holds it.
std::string file_plot_title(const std::string& path, std::uint64_t records, const std::optional<TitleWindow>& window);

// The name a run directory goes by: its last path element, with the one before it in front while
// the last one added is generic (up to three elements): a name without a letter, such as a
// campaign's run number (000412) or a date, or one of run, runs, work, output, out, tmp. So
// "/data/halpha-run" is "halpha-run" and a campaign's "/data/ha/runs/000412" is "ha/runs/000412".
// `directory` is an absolute path without "." or ".." elements; "/" is "/".
std::string run_name(const std::string& directory);

// The absolute directory holding `file` (a name as given on the command line): relative names
// are taken in the working directory `cwd`, and "." and ".." resolved by their names.
std::string absolute_directory_of(const std::string& file, const std::string& cwd);

// absolute_directory_of() in the process's working directory; the name as given when that cannot be found.
std::string absolute_directory_of(const std::string& file);

}  // namespace linex::util
