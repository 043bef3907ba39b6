// Writing a file all at once or not at all: the bytes go to a temporary file in the target's
// directory, created afresh (never through a symbolic link, never onto a file already there),
// which replaces the target by rename() only when everything was written and synced; the
// directory is synced after the rename, so the new file survives a crash. A file replaced keeps
// its permission bits. A failure, destruction without commit(), or a stop signal
// (temporary_files.h) removes the temporary file and leaves the target as it was.
//
// The rename replaces whatever directory entry has the target's name: a symbolic link planted
// there is replaced by the new file, and what it leads to is left alone.
//
// An output the user names (NamedByUser: pack's OUT, plot's -o) is never written through a
// symbolic link to a regular file: such a link is refused, since the file may have other names
// (a campaign's list behind every run's fort.11). A name that leads to a pipe, a terminal or a
// character device (/dev/stdout, /dev/null) is written to where it stands, as a stream, never
// replaced. A directory, a block device, a socket and a link that leads nowhere are refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linex::util {

class OutputFile {
 public:
  // kLater: finish() does not sync the file, nor publish() its directory; the caller syncs the
  // whole file system (one syncfs for many small files, directories.h) before it relies on them.
  enum class Sync { kEach, kLater };
  // kUnique: a temporary name of this process's own, ".NAME.tmp-PID-N", removed by a stop
  // signal. kBeside: the name "NAME.tmp", for the many small files a campaign keeps finished
  // before it publishes them: one a killed process left behind is removed and made anew.
  enum class Temporary { kUnique, kBeside };

  explicit OutputFile(std::string target, Sync sync = Sync::kEach, Temporary temporary = Temporary::kUnique);
  struct NamedByUser {
    std::string path;
  };
  // DataError "cannot write PATH: ..." when the name leads to nothing it may write.
  explicit OutputFile(const NamedByUser& output);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }

  // Syncs and closes the temporary file; it stays invisible under its temporary name until
  // publish(). Several files can thus be finished before any of them replaces its target.
  void finish();
  // Renames the finished file onto its target. A failed rename is DataError `failure` + "TARGET:
  // <the system's words>".
  void publish(std::string_view failure = "cannot write ");
  // finish() then publish().
  void commit() {
    finish();
    publish();
  }

  // Written where it stands, as a stream (NamedByUser only).
  bool stream() const { return stream_; }
  // The output is (or replaces) the file this process's standard output goes to: a message
  // meant for standard output would land in it, or be lost with the file it replaces.
  bool standard_output() const { return standard_output_; }

 private:
  void flush_buffer();

  std::string target_;
  std::string temporary_;
  bool registered_ = false;  // temporary_ is in the stop signal's list (temporary_files.h)
  int fd_ = -1;
  bool finished_ = false;
  bool published_ = false;
  bool stream_ = false;
  bool standard_output_ = false;
  Sync sync_ = Sync::kEach;
  std::string buffer_;
};

}  // namespace linex::util
