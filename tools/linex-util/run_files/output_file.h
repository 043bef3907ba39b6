// Writing a file all at once or not at all: the bytes go to a temporary file in the target's
// directory, which replaces the target by rename() only when everything was written and synced;
// the directory is synced after the rename, so the new file survives a crash. A file replaced
// keeps its permission bits. A failure, destruction without commit(), or a stop signal
// (temporary_files.h) removes the temporary file and leaves the target as it was.
#pragma once

#include <cstddef>
#include <string>

namespace linex::util {

class OutputFile {
 public:
  // kLater: finish() does not sync the file, nor publish() its directory; the caller syncs the
  // whole file system (one syncfs for many small files) before it relies on them.
  enum class Sync { kEach, kLater };
  explicit OutputFile(std::string target, Sync sync = Sync::kEach);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }

  // Syncs and closes the temporary file; it stays invisible under its temporary name until
  // publish(). Several files can thus be finished before any of them replaces its target.
  void finish();
  // Renames the finished file onto its target.
  void publish();
  // finish() then publish().
  void commit() {
    finish();
    publish();
  }

 private:
  void flush_buffer();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool finished_ = false;
  bool published_ = false;
  Sync sync_ = Sync::kEach;
  std::string buffer_;
};

// True when `path` names an existing directory entry of any type (a dangling symbolic link
// included).
bool path_exists(const std::string& path);

}  // namespace linex::util
