/*
 * Judges a finished run by comparing the bytes of its three files before and after with how it
 * ended. The checks go from the exit status to the failure report, then to inputs the run had to
 * refuse, then to the records appended to the two line files and last to the header. Violations
 * are added to one text stream, and an empty text means that none was found. Record framing is
 * worked out here from the raw bytes, with a 4-byte length word before and after each payload.
 */
#include "support/invariants.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "format/byte_order.h"
#include "format/line_records.h"
#include "format/run_header.h"

namespace linex::testing {

namespace {

constexpr std::size_t kHeaderFileBytes = RunHeader::kWrittenSize + 8;
constexpr int kErrClose = 28;
constexpr int kErrWrite = 38;
constexpr int kErrLocked = 269;

// A file that cannot be opened gives the same result as an empty one.
Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool starts_with(const Bytes& whole, const Bytes& prefix) {
  return whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// Checks that `after` is `before` followed by whole framed records of `payload` bytes; returns
// how many records were appended, or -1 after noting the violation.
std::int64_t appended_records(const char* what, const Bytes& before, const Bytes& after,
                              std::size_t payload, std::ostringstream& out) {
  if (!starts_with(after, before)) {
    out << what << ": its old " << before.size() << " bytes were not kept (now " << after.size()
        << " bytes)\n";
    return -1;
  }
  // The 8 are the two length words: a payload of 100 makes records of 108 bytes, so growth by 216
  // is 2 records and growth by 200 is reported.
  const std::size_t record = payload + 8;
  const std::size_t grown = after.size() - before.size();
  if (grown % record != 0) {
    out << what << ": grew by " << grown << " bytes, not a whole number of " << record
        << "-byte records\n";
    return -1;
  }
  for (std::size_t at = before.size(); at < after.size(); at += record) {
    const std::uint32_t lead = load_le32(after.data() + at);
    const std::uint32_t trail = load_le32(after.data() + at + 4 + payload);
    if (lead != payload || trail != payload) {
      out << what << ": record at byte " << at << " is framed by " << lead << " and " << trail
          << ", not " << payload << '\n';
      return -1;
    }
  }
  return static_cast<std::int64_t>(grown / record);
}

// Subtracts as unsigned, where overflow wraps instead of being undefined: -2147483648 minus
// 2147483647 gives 1, as when NLINES runs past its top value by one.
std::int32_t wrapping_difference(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

void check_rewritten_header(const RunFiles& before, const RunFiles& after, std::int64_t lines,
                            std::ostringstream& out) {
  const HeaderRead old = read_header_items(before.header, RunHeader::kReadSize);
  if (old.error != 0) {
    out << "header: the run completed although reading the old header ends with error "
        << old.error << '\n';
    return;
  }
  const Bytes& h = after.header;
  // The size is compared first, which keeps the two loads inside the buffer.
  if (h.size() != kHeaderFileBytes || load_le32(h.data()) != RunHeader::kWrittenSize ||
      load_le32(h.data() + 4 + RunHeader::kWrittenSize) != RunHeader::kWrittenSize) {
    out << "header: not exactly one " << kHeaderFileBytes << "-byte record (" << h.size()
        << " bytes)\n";
    return;
  }
  const unsigned char* payload = h.data() + 4;
  // Skips the 4 bytes of NLINES, which are checked against the appended records below.
  if (!std::equal(old.items.begin() + 4, old.items.end(), payload + 4)) {
    out << "header: the fields after NLINES differ from the old header's\n";
  }
  if (load_le32(payload + RunHeader::kNdelet) != 0 || load_le32(payload + RunHeader::kNeldlt) != 0) {
    out << "header: NDELET or NELDLT is not 0\n";
  }
  const std::int32_t grown = wrapping_difference(load_i32(payload), load_i32(old.items.data()));
  if (static_cast<std::int64_t>(grown) != lines) {
    out << "header: NLINES grew by " << grown << " but the line files by " << lines
        << " records\n";
  }
}

}  // namespace

RunFiles read_run_files(const std::string& compact_path, const std::string& full_path,
                        const std::string& header_path) {
  return RunFiles{read_file(compact_path), read_file(full_path), read_file(header_path)};
}

RunFiles read_run_files(const std::string& directory) {
  return read_run_files(directory + "/fort.12", directory + "/fort.14", directory + "/fort.93");
}

// Accepts an optional first line with the system's error text, then a severe line. From "forrtl:
// severe (38): write error, unit 12, file /d/fort.12" it takes error 38, unit 12 and file
// /d/fort.12. A report that lacks one of these or its line end gives nullopt.
std::optional<ReportedFailure> reported_failure(const std::string& err) {
  static constexpr std::string_view kPrefix = "forrtl: ";
  static constexpr std::string_view kSevere = "forrtl: severe (";
  ReportedFailure r;
  std::size_t at = 0;
  if (err.compare(0, kSevere.size(), kSevere) != 0) {
    const std::size_t eol = err.find('\n');
    if (err.compare(0, kPrefix.size(), kPrefix) != 0 || eol == std::string::npos) return std::nullopt;
    r.system_error = err.substr(kPrefix.size(), eol - kPrefix.size());
    at = eol + 1;
    if (err.compare(at, kSevere.size(), kSevere) != 0) return std::nullopt;
  }
  const std::size_t eol = err.find('\n', at);
  if (eol == std::string::npos) return std::nullopt;
  const std::string line = err.substr(at, eol - at);
  const std::size_t close = line.find("): ");
  const std::size_t unit_at = line.find(", unit ");
  // Searching from the unit onward keeps an earlier ", file " in the message from being taken for
  // the file's name.
  const std::size_t file_at = line.find(", file ", unit_at == std::string::npos ? 0 : unit_at);
  if (close == std::string::npos || unit_at == std::string::npos || file_at == std::string::npos) {
    return std::nullopt;
  }
  // stoi throws when no number is there or it does not fit an int; both count as no report.
  try {
    r.error = std::stoi(line.substr(kSevere.size(), close - kSevere.size()));
    r.unit = std::stoi(line.substr(unit_at + 7, file_at - unit_at - 7));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  r.file = line.substr(file_at + 7);
  return r;
}

// Joins the pieces of one record: a negative leading length says that another piece follows.
// Lengths -10 and 6 give 16 bytes, of which the first items_size are kept. Error 24 means the file
// ends inside the record, 67 that the record holds fewer than items_size bytes.
HeaderRead read_header_items(const Bytes& file, std::size_t items_size) {
  HeaderRead r;
  std::size_t at = 0;
  bool more = true;
  while (more) {
    if (file.size() - at < 4) return HeaderRead{24, {}};
    // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow.
    const std::int64_t marker = load_i32(file.data() + at);
    at += 4;
    more = marker < 0;
    const auto length = static_cast<std::uint64_t>(more ? -marker : marker);
    // The payload and the trailing length word must both be there.
    if (file.size() - at < length + 4) return HeaderRead{24, {}};
    // Takes nothing once items_size is reached, yet the loop still walks to the record's end, so a
    // cut-off tail is found.
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(length, items_size - r.items.size()));
    r.items.insert(r.items.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += static_cast<std::size_t>(length) + 4;
  }
  if (r.items.size() < items_size) return HeaderRead{67, {}};
  return r;
}

const std::vector<int>& permitted_exit_statuses() {
  // The parent sees only the low 8 bits of a status, so error 269 appears as 13.
  static const std::vector<int> statuses = {0,  9,  20, 24, 28, 29, 30, 31,  32,  36,  37,
                                            38, 39, 41, 42, 43, 47, 51, 67, 108, 120, kErrLocked % 256};
  return statuses;
}

bool whole_line_file(const Bytes& file, std::size_t payload) {
  const std::size_t record = payload + 8;
  if (file.size() % record != 0) return false;
  if (file.empty()) return true;
  // Only the last record's framing is looked at; the tests above ensure that the file holds at
  // least one record here.
  const unsigned char* last = file.data() + file.size() - record;
  return load_le32(last) == payload && load_le32(last + 4 + payload) == payload;
}

bool records_past_nlines(const Bytes& file, std::size_t payload, const Bytes& header) {
  const HeaderRead h = read_header_items(header, RunHeader::kReadSize);
  // An unreadable header or a negative count is taken as NLINES 0, so a single record is already
  // past it.
  const std::int64_t nlines = h.error == 0 ? load_i32(h.items.data() + RunHeader::kNlines) : 0;
  return static_cast<std::int64_t>(file.size() / (payload + 8)) > std::max<std::int64_t>(nlines, 0);
}

std::string run_invariant_violations(const RunFiles& before, const RunFiles& after,
                                     const RunEnd& end,
                                     const std::map<std::int32_t, std::string>& unit_files) {
  std::ostringstream out;
  // Without an exit status nothing below is judged, the files included.
  if (end.signal != 0) {
    out << "ended by signal " << end.signal << '\n';
    return out.str();
  }
  const auto& permitted = permitted_exit_statuses();
  if (std::find(permitted.begin(), permitted.end(), end.exit_status) == permitted.end()) {
    out << "exit status " << end.exit_status << " is not 0 or an error number\n";
  }

  std::optional<ReportedFailure> failure;
  if (end.exit_status == 0) {
    if (!end.err.empty()) out << "completed with standard error:\n" << end.err << '\n';
  } else {
    failure = reported_failure(end.err);
    if (!failure) {
      out << "exit status " << end.exit_status << " without a failure report; standard error:\n"
          << end.err << '\n';
    } else {
      if (failure->error % 256 != end.exit_status) {
        out << "report names error " << failure->error << " but the exit status is "
            << end.exit_status << '\n';
      }
      const auto named = unit_files.find(failure->unit);
      if (named != unit_files.end() && named->second != failure->file) {
        out << "report names file " << failure->file << " for unit " << failure->unit
            << ", expected " << named->second << '\n';
      }
    }
  }

  // A refused run must fail and leave all three files byte for byte as they were; violations noted
  // earlier are returned too.
  const auto refused = [&](const char* why) {
    if (end.exit_status == 0) out << "completed on " << why << '\n';
    if (after.compact != before.compact || after.full != before.full || after.header != before.header) {
      out << "changed the files although " << why << '\n';
    }
    return out.str();
  };
  if (!whole_line_file(before.compact, CompactLine::kSize) || !whole_line_file(before.full, FullLineArea::kSize)) {
    return refused("a line file was torn");
  }
  // With an unreadable header there is no NLINES to compare with, and the general checks below
  // apply.
  if (read_header_items(before.header, RunHeader::kReadSize).error == 0 &&
      (records_past_nlines(before.compact, CompactLine::kSize, before.header) ||
       records_past_nlines(before.full, FullLineArea::kSize, before.header))) {
    return refused("a line file held records past NLINES");
  }

  const std::int64_t compact = appended_records("fort.12", before.compact, after.compact,
                                                CompactLine::kSize, out);
  const std::int64_t full = appended_records("fort.14", before.full, after.full,
                                             FullLineArea::kSize, out);
  // A failure on close counts as completed, so equal record counts and a rewritten header are
  // demanded of it too.
  const bool completed = end.exit_status == 0 || (failure && failure->error == kErrClose);
  if (compact >= 0 && full >= 0) {
    // A failed run may leave the compact file one record ahead: 5 compact and 4 full pass, 4 and 5
    // are reported.
    if (completed && compact != full) {
      out << "completed with " << compact << " compact and " << full << " full records\n";
    } else if (!completed && compact != full && compact != full + 1) {
      out << "failed with " << compact << " compact and " << full << " full records of this run\n";
    }
  }
  if (completed) {
    // A count of -1 was already reported and gives nothing to compare NLINES with.
    if (compact >= 0) check_rewritten_header(before, after, compact, out);
  } else if (after.header != before.header &&
             !(failure && failure->error == kErrWrite && failure->unit == 93 &&
               end.err.find(kDamagedFileLine) != std::string::npos)) {
    out << "header: changed by a run that failed, and its report does not say it is damaged\n";
  }
  return out.str();
}

}  // namespace linex::testing
