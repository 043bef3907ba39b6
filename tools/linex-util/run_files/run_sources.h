// Which records of a packed list a run's full line file holds: the run's selection redone (its
// window from the header, the search linex makes, the lines marked for conversion) and the k-th
// record of the full line file placed on the k-th line selected, so that the line files need no
// field of their own to name their lines' sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/run_header.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/sources_file.h"

namespace linex::util {

// A record of the full line file and the list record it came from.
struct PlacedLine {
  std::uint64_t record = 0;       // 1-based, in the full line file
  std::uint64_t list_record = 0;  // 0-based, in the list
  double wavelength_nm = 0.0;     // WLOUT, as the run wrote it (air or vacuum)
  std::int32_t ispx = 0;
};

struct RunLines {
  std::vector<PlacedLine> placed;
  // Records of the full line file this list did not give in this window: those before the
  // run's lines (NLINES above 0 before it, or another list run into the same files), 1-based.
  std::uint64_t unplaced_first = 0;
  std::uint64_t unplaced_last = 0;  // 0: none
  // The list records the run's selection spans (0-based, first and one past the last).
  std::uint64_t selection_begin = 0;
  std::uint64_t selection_end = 0;
  // Why records that lie where the run's lines lie do not match them (another list, another
  // window): their species or wavelength differ. Empty when all match.
  std::string mismatch;
};

// A line a run selects: its list record (0-based), species index and vacuum wavelength (nm).
struct SelectedLine {
  std::uint64_t list_record = 0;
  std::int32_t ispx = 0;
  double vacuum_nm = 0.0;
};

// The lines a run of linex over `list` with `header`'s window selects, in the order it writes
// them: from the record its search of the window finds (which may lie just below the window) up
// to the last one within it, those marked for conversion.
std::vector<SelectedLine> run_selection(const RunHeader& header, const InputFile& list);

// Places the records of the full line file `full` (the run's last lines are those of the
// selection; earlier ones are unplaced) on the run's selection in `list`.
RunLines place_run_lines(const RunHeader& header, const InputFile& list, const InputFile& full);

// A line with its source.
struct SourcedLine {
  std::uint64_t record = 0;     // 1-based: of the full line file, or of the list
  double wavelength_nm = 0.0;   // as the run wrote it (air or vacuum), or the list's (vacuum)
  std::int32_t ispx = 0;
  RecordSource source;
};

// The sources of some lines of one list: the list's sources tables and the lines.
struct LinesSources {
  std::string list;
  std::string sources_path;
  SourcesTables tables;
  std::vector<SourcedLine> lines;
  std::uint64_t unplaced_first = 0;  // records of the full line file not placed, 1-based
  std::uint64_t unplaced_last = 0;   // 0: none
};

// The sources of the lines of the run directory `dir`'s full line file. DataError when its list
// has no sources file, one that does not describe the list's records the run read, or line files
// that do not hold the list's lines of the run's window.
LinesSources run_sources(const std::string& dir);

// The sources of the records of the packed list `list` from `from_nm` to `to_nm` (vacuum).
LinesSources list_window_sources(const std::string& list, double from_nm, double to_nm);

// The sources of every record of a packed list or of a run's full line file, by record number,
// for dump: the list's sources file (bound to every record of the list), or the run's lines
// placed, the run directory being the full line file's own.
class RecordSources {
 public:
  static RecordSources of_list(const std::string& list_path);
  static RecordSources of_full_line_file(const std::string& full_path);

  const SourcesTables& tables() const { return tables_; }
  // The source of record `n` (1-based); nothing for a record of the full line file not placed.
  std::optional<RecordSource> at(std::uint64_t n);

 private:
  SourcesTables tables_;
  std::optional<SourcesFile> list_sources_;       // a list's: read a block at a time
  std::vector<RecordSource> block_;
  std::uint64_t block_first_ = UINT64_MAX;
  std::vector<std::optional<RecordSource>> full_;  // a full line file's, by record - 1
};

}  // namespace linex::util
