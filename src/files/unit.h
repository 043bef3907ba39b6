// One connected unit: a file of the run reached through its unit number.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/line_file_shape.h"
#include "system/posix_io.h"

namespace linex {

struct ConnectSettings {
  enum class Access { kReadOnly, kReadWrite };
  enum class Position { kNone, kEnd, kStartTruncating };
  Access access = Access::kReadWrite;  // kReadWrite falls back to read only on a permission error
  bool create = false;                 // create a missing file (console channels only)
  bool shared_lock = false;            // shared lock on byte 1 (the line list)
  bool require_seekable = false;       // a pipe, socket or terminal is an error (51)
  // A line file of this layout: a regular file must be whole (format/line_file_shape.h), or the
  // connect fails with 24.
  std::optional<LineFileLayout> line_file;
  bool run_lock = false;               // hold the run lock on a regular file opened for writing (269)
  Position position = Position::kNone;
  // Units that may not be connected to the same regular file (31): two units on one file would
  // overwrite or interleave each other's records.
  std::vector<const class Unit*> distinct_from;
};

class Unit {
 public:
  Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // Connects `number` to the file named by `name` (an environment value or a default, not yet
  // absolute). A failure raises the connect's error number (9, 24, 29, 30, 31, 42, 43, 51, 108,
  // 120, 269).
  void connect(std::int32_t number, const std::string& name, const ConnectSettings& settings);

  // Adopts an already open descriptor (standard output) under a display name. The descriptor is
  // never positioned, truncated or closed.
  void adopt(std::int32_t number, int fd, std::string display_name);

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::int32_t number() const { return number_; }
  const std::string& full_name() const { return full_name_; }
  bool read_only() const { return read_only_; }
  // A regular file (not a pipe, socket or device).
  bool regular() const { return truncatable_; }
  bool seekable() const { return seekable_; }
  // The unit was opened on the regular file `st` describes (its connect got as far as examining
  // it, whether or not it completed): a file a console channel or a failure report may not write.
  bool opened_regular_file(const struct stat& st) const {
    return truncatable_ && device_ == st.st_dev && inode_ == st.st_ino;
  }

  // Offset of the next write, tracked in memory so appends need no lseek.
  std::int64_t position() const { return position_; }

  // Raises `error` on this unit; `sys_errno` 0 means no system error line.
  [[noreturn]] void fail(int error, int sys_errno = 0) const;

  // Writes `n` bytes as one record at the current position, then applies pending truncation.
  // Raises 47 on a read-only unit and 38 on a failed write or truncation. A failed write leaves
  // the file as it was: an appended partial record is cut off again, and bytes written over
  // (pending truncation) are put back, the file cut only after the whole record is in.
  void write_record(const void* bytes, std::size_t n);

  // Appends `n` bytes at the unit's position in one transfer, whatever a failure leaves, and
  // moves the position past the bytes that got out: the batched appends of the line files,
  // which keep their records whole themselves (cut_back_to). Raises nothing; returns the bytes
  // written and the errno of a failure.
  posix::Result append(const void* bytes, std::size_t n);

  // Cuts the file back to `length` bytes, where the next append then goes. Only a file that can
  // be positioned can be cut: false, and nothing done, for a pipe, socket or terminal. Best
  // effort: a failed cut leaves the file longer, never shorter.
  bool cut_back_to(std::int64_t length);

  // Positions at the start and sets pending truncation (the next record becomes the whole
  // file; on a regular file only). Raises 20.
  void rewind();

  // Releases the lock and closes the file; returns 0 or the errno of the failure. Idempotent.
  int close();

 private:
  // The steps of connect(), in order.
  void resolve_full_name(const std::string& name);
  void open_file(const ConnectSettings& settings);
  void reopen_fifo_write_only();
  struct stat examine() const;
  void refuse_same_file(const struct stat& st, const std::vector<const Unit*>& others) const;
  void take_shared_lock();
  void take_run_lock(const struct stat& st);
  void position_after_connect(ConnectSettings::Position position);
  void require_whole_line_file(LineFileLayout layout) const;

  // write_record() over existing bytes, with pending truncation set.
  void write_over(const void* bytes, std::size_t n);
  bool put_back(const std::vector<unsigned char>& old_bytes, std::int64_t old_size, std::size_t written);

  std::int32_t number_ = 0;
  std::string full_name_;
  int fd_ = -1;
  bool read_only_ = false;
  bool seekable_ = true;
  bool truncatable_ = false;  // a regular file: writes at a position cut off what follows
  bool pending_truncation_ = false;
  bool locked_ = false;
  bool owns_fd_ = true;
  dev_t device_ = 0;  // identity of the file, for the same-file test of regular files
  ino_t inode_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace linex
