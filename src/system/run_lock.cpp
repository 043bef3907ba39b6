#include "system/run_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "system/posix_io.h"

namespace linex {

namespace {

// The run lock's range and kind: a write lock (or for lock_shared, a read lock) on the whole
// file, now and as it grows.
struct flock run_lock_request(short type = F_WRLCK) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // open-file-description locks require 0
  return lock;
}

}  // namespace

int lock_exclusive(int fd) {
  struct flock lock = run_lock_request();
  return posix::lock_control(fd, F_OFD_SETLK, &lock).error;
}

int lock_shared(int fd) {
  struct flock lock = run_lock_request(F_RDLCK);
  return posix::lock_control(fd, F_OFD_SETLK, &lock).error;
}

bool lock_conflict(int err) { return err == EAGAIN || err == EACCES; }

bool held_by_other(int fd) {
  struct flock lock = run_lock_request();
  return posix::lock_control(fd, F_OFD_GETLK, &lock).ok() && lock.l_type != F_UNLCK;
}

}  // namespace linex
