// A run's outcome: one small text file in the run's own directory, written beside it and renamed
// into place once the run's files are on disk. A run is done exactly when its outcome is in
// place and says it ended with exit status 0. Nothing else records what a campaign did, so
// workers on several nodes never append to one shared file.
//
//   linex-util campaign outcome 1
//   run 000012
//   window 500 501
//   list_sha256 9f86d0...    (the manifest's SHA-256 of the list, when the run saw the list the
//                            manifest describes; absent under --list-changed-ok and in outcomes
//                            of campaigns whose manifest records none)
//   end exit 0               (or "end signal 9", or "end not-run" when the run could not start)
//   wall_seconds 0.004211
//   lines 197                (NLINES of the header after the run, less the 0 it started from)
//   fort.12 7880 bytes crc32 5f0c13a2
//   fort.14 45704 bytes crc32 0d8e44f1
//   fort.93 2864 bytes crc32 3b1f0a77  (the header; absent in outcomes written before it was summed)
//   error forrtl: ...        (the first line of the run's standard error, when it failed; with
//                            exit 0, why its files could not be recorded: not done)
//   command linex && ...     (the command the run executed, when it was not the campaign's own:
//                            'campaign run --command-changed'; absent, it was the manifest's)
//
// The checksums are CRC-32 (the polynomial of zlib, gzip and PNG), over the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linex::util {

struct FileSum {
  std::uint64_t bytes = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const FileSum&) const = default;
};

struct Outcome {
  enum class End { kExit, kSignal, kNotRun };
  std::string run;
  double wlbeg = 0.0, wlend = 0.0;  // nm
  End end = End::kExit;
  int code = 0;  // exit status or signal number
  double wall_seconds = 0.0;
  std::int64_t lines = 0;
  FileSum compact, full;
  std::optional<FileSum> header;  // fort.93; none in outcomes written before it was summed
  std::string list_sha256;        // the list's SHA-256 the run vouches for; empty when none
  std::string error;  // one line, or empty
  std::string command;  // the command run, when another than the campaign's; else empty

  // An error with exit status 0 says the run's files could not be recorded (its command removed
  // or replaced them): such a run failed.
  bool done() const { return end == End::kExit && code == 0 && error.empty(); }
  // "exit 0", "signal 9", "not run".
  std::string end_text() const;
};

std::string outcome_text(const Outcome& o);
// DataError naming `path` when the text is not an outcome.
Outcome parse_outcome(const std::string& text, const std::string& path);

// A CRC-32 as an outcome writes it: eight lowercase hex digits, "5f0c13a2".
std::string crc32_text(std::uint32_t crc32);

// Size and CRC-32 of a run's file, read through: the bytes it holds when opened. DataError when
// it cannot be read, is a symbolic link or is not a regular file.
FileSum sum_file(const std::string& path);

}  // namespace linex::util
