// The guarantees every run of the program keeps, whatever it was given, checked on the bytes of
// its files before and after the run. Free of the test framework, so that the fuzz harnesses
// check the very same rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linex::testing {

using Bytes = std::vector<unsigned char>;

// The three files a run writes: fort.12, fort.14 and fort.93 (or whatever FORTnn named).
struct RunFiles {
  Bytes compact;
  Bytes full;
  Bytes header;
};

// Reads the three files; a file that cannot be read reads as empty.
RunFiles read_run_files(const std::string& compact_path, const std::string& full_path,
                        const std::string& header_path);
// The default names fort.12, fort.14, fort.93 in `directory`.
RunFiles read_run_files(const std::string& directory);

// How the process ended.
struct RunEnd {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string err;  // everything it wrote to standard error
};

// The message line of a failure report ("forrtl: severe (E): ..., unit U, file F"), and the
// system error line before it ("forrtl: <text>"), if any.
struct ReportedFailure {
  int error = 0;
  std::int32_t unit = 0;
  std::string file;
  std::string system_error;  // empty when there is no system error line
};

// The failure report at the start of `err`, or nothing when it does not start with one.
std::optional<ReportedFailure> reported_failure(const std::string& err);

// What reading the header file `file` gives: 0 and the first `items_size` payload bytes of its
// first record (sub-records joined), or the error the read ends with (24: the file ends before
// the record does, 67: the payload is shorter than the items). Works on bytes in memory, so it
// is an independent account of the reading rule.
struct HeaderRead {
  int error = 0;
  Bytes items;
};
HeaderRead read_header_items(const Bytes& file, std::size_t items_size);

// True when the line file `file`, whose records have payloads of `payload` bytes, is whole: a
// whole number of framed records (payload + 8 bytes each), the last one framed by two length
// words that both hold `payload`. Anything else is a torn file.
bool whole_line_file(const Bytes& file, std::size_t payload);

// True when the line file `file` holds more whole records (of `payload` bytes) than the header
// `header` (a header file, readable) counts in NLINES; a negative NLINES counts none.
bool records_past_nlines(const Bytes& file, std::size_t payload, const Bytes& header);

// The line in a failure report that says a failed rewrite left its file damaged.
inline constexpr std::string_view kDamagedFileLine =
    "forrtl: the file could not be restored to its content before the failed write and is damaged\n";

// Every guarantee the run broke, one line each; empty when all hold.
//  - It ended with status 0 or one of the error numbers (mod 256), never by a signal; status 0
//    with nothing on standard error, any other status with a report naming that error, and, if
//    `unit_files` names the file of the reported unit, that file.
//  - Each line file is its old content followed by whole records of this run (framed 32- and
//    224-byte payloads), so nothing is taken back and nothing is half-written.
//  - Completed (status 0, or 28 which fails only after everything was written): both line files
//    grew by NLINES(new) - NLINES(old) records, and the header file is exactly one 2,864-byte
//    record: the old read form with the new NLINES, then NDELET = NELDLT = 0.
//  - Failed: the compact file holds as many records of this run as the full file or exactly one
//    more, and the header file is unchanged unless the failure was a write to it (38, unit 93)
//    whose report says the file is damaged.
//  - A torn line file (see whole_line_file) is refused: the run fails and changes no file.
//  - So is a line file holding records past NLINES, when the header can be read.
std::string run_invariant_violations(const RunFiles& before, const RunFiles& after,
                                     const RunEnd& end,
                                     const std::map<std::int32_t, std::string>& unit_files = {});

// The exit statuses a run can end with: 0 and each error number mod 256.
const std::vector<int>& permitted_exit_statuses();

}  // namespace linex::testing
