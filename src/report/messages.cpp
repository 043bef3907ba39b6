/*
 * Turns a failure into the text of its report. The error number selects a template, message_line
 * fills in unit and file in one pass, and report_text adds the optional parts behind it and limits
 * the length. Nothing is printed here; the caller gets a string to send where it likes.
 */
#include "report/messages.h"

#include "files/error_numbers.h"

namespace linex {

// The views refer to string literals, so they stay valid for the whole run and selecting a
// template allocates nothing.
std::string_view message_template(int error) {
  switch (error) {
    case kErrPermission: return "permission to access file denied, unit %d, file %s";
    case kErrRewind: return "REWIND error, unit %d, file %s";
    case kErrEndOfFile: return "end-of-file during read, unit %d, file %s";
    case kErrBadRecordNumber: return "record number outside range, unit %d, file %s";
    case kErrClose: return "CLOSE error, unit %d, file %s";
    case kErrFileNotFound: return "file not found, unit %d, file %s";
    case kErrOpenFailure: return "open failure, unit %d, file %s";
    case kErrSameFile: return "file already connected to another unit, unit %d, file %s";
    case kErrRecordsPastNlines: return "file holds records past NLINES, unit %d, file %s";
    case kErrNoSuchRecord: return "attempt to access non-existent record, unit %d, file %s";
    case kErrTooManyRecords: return "file holds more than 2147483647 records, unit %d, file %s";
    case kErrWrite: return "error during write, unit %d, file %s";
    case kErrRead: return "error during read, unit %d, file %s";
    // Has no placeholders, so message_line drops the unit and file it was given.
    case kErrOutOfMemory: return "insufficient virtual memory";
    case kErrNoSuchDevice: return "no such device, unit %d, file %s";
    case kErrFileName: return "file name specification error, unit %d, file %s";
    case kErrReadOnly: return "write to READONLY file, unit %d, file %s";
    case kErrOrganization: return "inconsistent file organization, unit %d, file %s";
    case kErrTooMuchData: return "input statement requires too much data, unit %d, file %s";
    case kErrCannotStat: return "cannot stat file, unit %d, file %s";
    case kErrNeedsSeek: return "operation requires seek ability, unit %d, file %s";
    case kErrLocked:
      return "An other process has this file locked for shared/exclusive use, unit %d, file %s";
    default: return "unexpected error, unit %d, file %s";
  }
}

std::string message_line(int error, std::int32_t unit, std::string_view file) {
  std::string line = "forrtl: severe (" + std::to_string(error) + "): ";
  const std::string_view text = message_template(error);
  // Only the template is scanned, never the growing line, which is what keeps inserted names
  // verbatim. A '%' at the very end or before another letter is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's')) {
      if (text[i + 1] == 'd') {
        line += std::to_string(unit);
      } else {
        line += file;
      }
      // Skips the placeholder's letter, which would otherwise be copied after the value.
      ++i;
    } else {
      line += text[i];
    }
  }
  line += '\n';
  return line;
}

std::string report_text(const Failure& failure, bool with_traceback, std::string_view traceback) {
  std::string text = message_line(failure.error, failure.unit, failure.file);
  // Goes ahead of the traceback, so that the cut below takes traceback text first.
  if (failure.damaged) text += kDamagedFileLine;
  if (with_traceback) text += traceback;
  // The cut counts bytes, not lines, so a shortened report can end without a line feed.
  if (text.size() > kMaxReportBytes) text.resize(kMaxReportBytes);
  return text;
}

}  // namespace linex
