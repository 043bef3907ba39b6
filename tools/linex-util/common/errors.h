// The two ways a subcommand fails. main() turns them into a message on standard error and an
// exit status; nothing else in the tool exits.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace linex::util {

// The command line is wrong (unknown option, missing argument, value that is not a number):
// exit status 2, with a hint to the --help of the command that failed: `help_of` names it below
// the top-level command ("campaign init"), empty for the top-level command itself.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what, std::string help_of = {})
      : std::runtime_error(what), help_of_(std::move(help_of)) {}
  const std::string& help_of() const { return help_of_; }

 private:
  std::string help_of_;
};

// The command line is fine but the data or a file is not (malformed CSV, unreadable file, a file
// of the wrong kind): exit status 1.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data are fine but the work asked for is not all done, for a reason other than a failure
// (runs that another worker still holds): a message as a DataError's, and an exit status of its
// own that tells scripts to look again later.
class NotDoneError : public DataError {
 public:
  NotDoneError(const std::string& what, int status) : DataError(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace linex::util
