// The run lock: a run holds an exclusive open-file-description lock on the whole of its compact
// line file, full line file and run header file (regular files only) for its whole life, so two
// runs, or a run and `linex-util repair`, never work on one run directory at once.
//
// Open-file-description locks belong to the open file, not to the process: a second open of
// the same file conflicts even within one process, and closing another descriptor of the file
// does not drop the lock.
#pragma once

namespace linex {

// Takes the run lock on `fd` (open for writing) without waiting. Returns 0, or the errno value:
// EAGAIN or EACCES when another open file description holds a conflicting lock (see
// lock_conflict), anything else when locks cannot be taken on this file.
int lock_exclusive(int fd);

// Takes a shared lock of the same kind on `fd` (open for reading) without waiting: it conflicts
// with a run's lock, so no run starts on the file while it is held and none may hold it already,
// but it needs no write access. For a process that only reads the file, or replaces it as a whole
// (linex-util repair on the run header, init on the files it replaces). Returns as
// lock_exclusive.
int lock_shared(int fd);

// True when `err`, returned by lock_exclusive or lock_shared, means another holder has the lock.
bool lock_conflict(int err);

// True when another open file description holds a lock on the file of `fd` that conflicts with
// the run lock. Takes no lock; `fd` may be open read only. False also when the file system
// cannot tell.
bool held_by_other(int fd);

}  // namespace linex
