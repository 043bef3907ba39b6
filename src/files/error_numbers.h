// The error numbers a run can end with. Each is also the process's exit status.
#pragma once

namespace linex {

enum ErrorNumber : int {
  kErrPermission = 9,          // connect: permission denied or read-only file system
  kErrRewind = 20,             // rewind: positioning at the start fails
  kErrEndOfFile = 24,          // the file ends inside a record: a sequential read, or a line file's last record
  kErrBadRecordNumber = 25,    // direct read of record number 0 or less
  kErrClose = 28,              // closing a unit at the end of the run fails
  kErrFileNotFound = 29,       // connect: the file does not exist
  kErrOpenFailure = 30,        // connect: any other failure to open, or to lock a file
  kErrSameFile = 31,           // connect: the file is already connected to another data unit
  kErrRecordsPastNlines = 32,  // a line file holds whole records the header's NLINES does not count
  kErrNoSuchRecord = 36,       // direct read of a record wholly beyond the end of the file
  kErrTooManyRecords = 37,     // the line list holds more records than 32-bit numbers count
  kErrWrite = 38,              // a write or truncation fails
  kErrRead = 39,               // a read or its positioning fails
  kErrOutOfMemory = 41,        // memory could not be allocated
  kErrNoSuchDevice = 42,       // connect: no such device
  kErrFileName = 43,           // connect: a bad directory part, a name too long
  kErrReadOnly = 47,           // a write to a unit connected read only
  kErrOrganization = 51,       // units 11 and 93 on a file that cannot be positioned
  kErrTooMuchData = 67,        // the item list needs more bytes than the record holds
  kErrCannotStat = 108,        // the opened file cannot be examined
  kErrNeedsSeek = 120,         // units 12, 14: positioning at the end fails
  kErrLocked = 269,            // another process holds a conflicting lock: on unit 11, or a run's lock
};

}  // namespace linex
