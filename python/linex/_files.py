"""Opening the files of a run or a campaign: never blocking, regular files only, and the shared
form of the run lock.

Every file is opened without blocking (a FIFO with no writer would otherwise hang open() or
read() forever) and its type checked on the open descriptor, so a FIFO, a device or a socket is
refused before a byte is read. Links are followed: a campaign's fort.11 is one.

The run lock is the open-file-description lock linex takes on fort.12, fort.14 and fort.93 for
its whole run, and linex-util repair and a campaign's resume take before they cut those files: a
write lock on the whole file. The package takes its shared form, a read lock on the whole file,
which conflicts with theirs and not with another reader's. Such a lock belongs to the open file
description, so it lasts until the package closes its descriptor, whatever else the process
opens or closes.
"""

import errno
import fcntl
import os
import stat
import struct

# Whole-file locks of the kind linex takes (F_OFD_* are Linux's; elsewhere no lock is taken).
_SETLK = getattr(fcntl, "F_OFD_SETLK", None)
_GETLK = getattr(fcntl, "F_OFD_GETLK", None)
# struct flock: short l_type, short l_whence, off_t l_start, off_t l_len, pid_t l_pid (0 for
# open-file-description locks), padded to its C size.
_FLOCK = struct.Struct("hhqqi4x")


class RunInProgressError(BlockingIOError):
    """A run (or a repair) holds the run lock on one of the run's files: its files are being
    written or cut. ``filename`` names the file."""

    def __init__(self, path):
        super().__init__(errno.EAGAIN, f"{path}: a run is in progress (it is locked by another process); "
                                       "open_run(..., lock=False) reads the files as they are now")
        self.filename = path

    def __str__(self):
        return self.strerror


class NotRegularFile(Exception):
    """Raised by open_regular for a file that is not a regular file; callers word it."""


def open_regular(path):
    """A read-only descriptor of the regular file ``path`` (links followed), opened without
    blocking, and its size in bytes. NotRegularFile for a FIFO, device, socket or directory;
    OSError (FileNotFoundError, PermissionError, ...) when it cannot be opened."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise NotRegularFile(path)
    except BaseException:
        os.close(fd)
        raise
    return fd, st.st_size


def lock_shared(fd, path):
    """Takes the shared form of the run lock on ``fd`` without waiting. True when it is held,
    False where the system or file system takes no such lock (the file is then read without
    one); RunInProgressError when a run or a repair holds the run lock."""
    if _SETLK is None:
        return False
    try:
        fcntl.fcntl(fd, _SETLK, _FLOCK.pack(fcntl.F_RDLCK, os.SEEK_SET, 0, 0, 0))
    except OSError as e:
        if e.errno in (errno.EAGAIN, errno.EACCES):
            raise RunInProgressError(path) from None
        return False
    return True


def held_by_other(fd):
    """True when another open file description holds a lock on the file of ``fd`` that
    conflicts with the run lock (as linex-util asks of a run's claim). Takes no lock; False
    also where the system cannot tell."""
    if _GETLK is None:
        return False
    try:
        answer = fcntl.fcntl(fd, _GETLK, _FLOCK.pack(fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
    except OSError:
        return False
    return _FLOCK.unpack(answer)[0] != fcntl.F_UNLCK


def read_at(fd, size, offset):
    """Up to ``size`` bytes of ``fd`` from byte ``offset``: fewer only where the file ends."""
    chunks = []
    while size > 0:
        chunk = os.pread(fd, size, offset)
        if not chunk:
            break
        chunks.append(chunk)
        size -= len(chunk)
        offset += len(chunk)
    return b"".join(chunks)


def read_small_file(path, limit):
    """The bytes of the small regular file ``path``, or None when it does not exist. Raises
    NotRegularFile, OSError, or ValueError when it holds more than ``limit`` bytes: a file that
    never ends (/dev/zero behind a link, a file growing without end) is not read past that."""
    try:
        fd, _ = open_regular(path)
    except FileNotFoundError:
        return None
    try:
        data = read_at(fd, limit + 1, 0)
    finally:
        os.close(fd)
    if len(data) > limit:
        raise ValueError(f"larger than {limit} bytes")
    return data
