"""Opening the files of a run or a campaign: never blocking, regular files only, and no lock.

Every file is opened without blocking (a FIFO with no writer would otherwise hang open() or
read() forever) and its type checked on the open descriptor, so a FIFO, a device or a socket is
refused before a byte is read. Links are followed: a campaign's fort.11 is one.

The package takes no lock: linex does not wait for the run lock (the open-file-description
write lock it takes on fort.12, fort.14 and fort.93 for its whole run, as linex-util repair and
a campaign's resume do before they cut those files) but fails with error 269, so any lock a
reader held, however briefly, would make a run started in that moment fail. It only asks
(F_OFD_GETLK, which takes nothing) whether a writer holds that lock, and otherwise tells a
writer's work by the files' identities (identity()) before and after it reads.
"""

import errno
import fcntl
import os
import stat
import struct

# Asking after whole-file locks of the kind linex takes (F_OFD_* are Linux's; elsewhere none
# is seen).
_GETLK = getattr(fcntl, "F_OFD_GETLK", None)
# struct flock: short l_type, short l_whence, off_t l_start, off_t l_len, pid_t l_pid (0 for
# open-file-description locks), padded to its C size.
_FLOCK = struct.Struct("hhqqi4x")


class RunChangedError(RuntimeError):
    """A run's file changed (another process wrote, cut or replaced it) since the Run read
    the run, or while it read it: what was read is not one state of the run. ``path`` (also
    ``filename``) names the file; Run.reload() reads the run again."""

    def __init__(self, path, message):
        super().__init__(f"{path}: {message}")
        self.path = self.filename = path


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


def identity(st):
    """What changes when another process writes, cuts or replaces a file, from its stat result:
    the file (device, inode), its size, and its times of change in nanoseconds."""
    return st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns


def writer_holds(fd):
    """True when another open file description holds the run lock (a write lock) on the file of
    ``fd``: a run or a repair is working on it. Takes no lock; False where the system cannot
    tell."""
    return held_by_other(fd, fcntl.F_RDLCK)


def held_by_other(fd, kind=fcntl.F_WRLCK):
    """True when another open file description holds a lock on the file of ``fd`` that
    conflicts with a whole-file lock of ``kind`` (F_WRLCK: any lock, as linex-util asks of a
    run's claim; F_RDLCK: a write lock). Takes no lock; False also where the system cannot
    tell."""
    if _GETLK is None:
        return False
    try:
        answer = fcntl.fcntl(fd, _GETLK, _FLOCK.pack(kind, os.SEEK_SET, 0, 0, 0))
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
