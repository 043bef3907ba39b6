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

// True when `err`, returned by lock_exclusive, means another holder has the lock.
bool lock_conflict(int err);

// True when another open file description holds a lock on the file of `fd` that conflicts with
// the run lock. Takes no lock; `fd` may be open read only. False also when the file system
// cannot tell.
bool held_by_other(int fd);

}  // namespace linex
