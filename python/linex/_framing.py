"""The files as record arrays, read with pread: in blocks for a pass over all, whole for the arrays.

A sequential record file's record is a little-endian int32 length word, the payload, and the
same length word again; a file of line records holds records of one payload size, so record k
(from 0) starts at byte k * (payload + 8). Its framing is checked for a block of records at a
time, as columns of an int32 view of the block, without reading any payload into Python.

Nothing is mapped: a mapped page that another process cuts off the file's end kills the process
that touches it (SIGBUS), and linex-util repair, a campaign's resume or any other program may
cut a run's line files. What the package hands out is read into memory, so a file that shrinks
under it raises DamagedRunError at worst. Reading is also the faster pass on the project's
machine: about 10 GB/s through pread, while a mapping's first touch of its pages costs about
0.5 s per GB.
"""

import os
import weakref

import numpy as np

from . import _layout
from ._errors import DamagedRunError
from ._files import NotRegularFile, identity, open_regular

WORD = _layout.LENGTH_WORD_BYTES

# Records per block of a pass: about 2 MiB of the full line file, so that the block is still in
# the processor's cache for its second and later columns, and numpy's per-call cost vanishes.
CHUNK_RECORDS = 8192
# Threads of a pass over a large file, each over a span of it with a block buffer of its own:
# the copies and reads (numpy and pread release the GIL) and the first writes to a fresh table
# then run on several cores. At most half the cores this process may use, so that a machine's
# other work keeps its share; one on a machine of two or three.
THREADS = max(1, min(4, len(os.sched_getaffinity(0)) // 2 if hasattr(os, "sched_getaffinity") else 1))
# Blocks a span holds at least: a smaller file is one span.
SPAN_BLOCKS = 16


def spans(count):
    """Records 0..count-1 as (first, count) spans of whole blocks, one per thread of a pass."""
    per_span = -(-count // THREADS)
    per_span = max(SPAN_BLOCKS * CHUNK_RECORDS, -(-per_span // CHUNK_RECORDS) * CHUNK_RECORDS)
    return [(first, min(per_span, count - first)) for first in range(0, count, per_span)] or [(0, 0)]


# Every RecordFile open in this process, so that a forked child (a multiprocessing.Pool's
# worker) closes their descriptors at once instead of holding the files for its whole life.
_open_files = weakref.WeakSet()


def _close_in_child():
    for file in list(_open_files):
        file.close()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_close_in_child)


class RecordFile:
    """An open regular file of records: its size and identity (_files.identity) when opened,
    and reads of whole records in blocks or as arrays. It takes no lock."""

    def __init__(self, path):
        self.path = path
        try:
            self.fd, self.size = open_regular(path)
        except NotRegularFile:
            raise DamagedRunError([f"{path}: not a regular file (a device, pipe or socket)"], path) from None
        _open_files.add(self)
        self.identity = identity(os.fstat(self.fd))

    def close(self):
        if getattr(self, "fd", -1) >= 0:
            os.close(self.fd)
            self.fd = -1
        _open_files.discard(self)

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def read_into(self, buffer, offset):
        """Fills ``buffer`` (a writable bytes-like object) from byte ``offset``; DamagedRunError
        when the file ends first (it shrank since it was opened)."""
        view = memoryview(buffer).cast("B")
        while len(view):
            n = os.preadv(self.fd, [view], offset)
            if n == 0:
                raise DamagedRunError([f"{self.path}: the file shrank while being read"], self.path)
            view, offset = view[n:], offset + n

    def read(self, offset, size):
        """``size`` bytes from byte ``offset``, as bytes."""
        buffer = bytearray(size)
        self.read_into(buffer, offset)
        return bytes(buffer)

    def array(self, dtype, count):
        """The first ``count`` elements of ``dtype``, read into a read-only array of their own."""
        values = aligned_empty(count * dtype.itemsize).view(dtype)
        if count:
            self.read_into(values.view(np.uint8), 0)
        values.flags.writeable = False
        return values

    def int32(self, offset):
        return int.from_bytes(self.read(offset, 4), "little", signed=True)

    def blocks(self, record_bytes, count, start=0):
        """(first record, bytes of the next whole records) for records start..start+count-1, at most
        CHUNK_RECORDS at a time, read into one buffer that each step reuses: a block is valid
        until the next step. (A thread reading the next block while the caller works on this
        one was slower on the project's 2-core machine when other work ran beside it.)"""
        per_block = CHUNK_RECORDS
        buffer = aligned_empty(min(per_block, count) * record_bytes)
        for first in range(start, start + count, per_block):
            size = min(per_block, start + count - first) * record_bytes
            self.read_into(buffer[:size], first * record_bytes)
            yield first, buffer[:size]


def aligned_empty(size):
    """An unfilled uint8 array of ``size`` bytes that starts on a page boundary. The kernel's
    copy into a read's buffer is several times slower when the buffer is not aligned to the
    processor's 64-byte lines: on the project's machine reading the full line file of 4,000,000
    lines took 0.36 s into a buffer from numpy (malloc's blocks start 16 bytes past a line),
    0.08 s into an aligned one."""
    raw = np.empty(size + PAGE, np.uint8)
    start = -raw.ctypes.data % PAGE
    return raw[start:start + size]


PAGE = 4096


def record_dtype(fields, payload):
    """The numpy type of one framed record whose payload holds ``fields`` (name, type, payload
    offset); the length words are left out of the fields."""
    return np.dtype({
        "names": [name for name, _, _ in fields],
        "formats": [kind for _, kind, _ in fields],
        "offsets": [WORD + offset for _, _, offset in fields],
        "itemsize": payload + 2 * WORD,
    })


def first_misframed(block, payload):
    """The index of the first record of ``block`` (whole records of ``payload`` bytes) whose
    length words are not both ``payload``, or None."""
    words = block.view("<i4").reshape(-1, (payload + 2 * WORD) // WORD)
    bad = words[:, 0] != payload
    bad |= words[:, -1] != payload
    return int(bad.argmax()) if bad.any() else None


def describe_fault(file, record, offset, payload_sizes):
    """Why the record that starts at byte ``offset`` (number ``record``, from 1) is not a whole,
    correctly framed record with one of ``payload_sizes`` (empty: any size), in the words of
    linex-util check, as (text, torn): torn when the file ends inside the record and its length
    word is one the file's kind allows, the mark of a cut-short write. None when it is whole.
    """
    where = f"record {record} (byte {offset}): "
    left = file.size - offset
    if left == 0:
        return None
    if left < WORD:
        return where + f"only {left} bytes left for a length word", True
    leading = file.int32(offset)
    if leading < 0:
        return where + f"negative length word {leading}", False
    allowed = not payload_sizes or leading in payload_sizes
    if left < leading + 2 * WORD:
        return where + f"length word {leading} but only {left - WORD} bytes follow it", allowed
    if not allowed:
        sizes = " or ".join(str(s) for s in payload_sizes)
        return where + f"payload of {leading} bytes, expected {sizes}", False
    trailer = file.int32(offset + WORD + leading)
    if trailer != leading:
        return where + f"length word {leading} before the payload but {trailer} after it", False
    return None


def record_start(tail, payload):
    """True when the bytes ``tail`` (fewer than a record's) can be the start of a record of
    ``payload`` bytes, as a write cut short leaves it: every byte of the two length words that
    lies within them holds that word's byte (src/format/line_file_shape.h)."""
    word = payload.to_bytes(WORD, "little")
    trailer_at = WORD + payload
    return (tail[:WORD] == word[:len(tail[:WORD])] and
            tail[trailer_at:] == word[:len(tail[trailer_at:])])


def fault_at(file, record_index, payload):
    """check's finding on record ``record_index`` (from 0) of a line file as (text, path,
    record, byte offset, torn), or None when the file ends there. A fault that no cut-short
    write leaves means the file is not a line file of its kind: it is not torn."""
    offset = record_index * (payload + 2 * WORD)
    fault = describe_fault(file, record_index + 1, offset, (payload,))
    if fault is None:
        return None
    text, torn = fault
    torn = (torn and file.size - offset < payload + 2 * WORD and
            record_start(file.read(offset, file.size - offset), payload))
    name = "compact" if payload == _layout.COMPACT_PAYLOAD_BYTES else "full"
    kind = "ends in part of a record: " if torn else f"not a {name} line file: "
    return f"{file.path}: {kind}{text}", file.path, record_index + 1, offset, torn
