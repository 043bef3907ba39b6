"""Sequential record files mapped into memory, and where their framing first goes wrong.

A record is a little-endian int32 length word, the payload, and the same length word again. A
file of line records holds records of one payload size, so record k (from 0) starts at byte
k * (payload + 8): its framing is checked for a whole chunk of records at once, as two columns
of an int32 view of the mapping, and no payload is read.
"""

import mmap
import os
import stat

import numpy as np

from . import _layout
from ._errors import DamagedRunError

WORD = _layout.LENGTH_WORD_BYTES

# Records checked at a time: small enough that the chunk's cache lines are still in the
# processor's cache for the second and later columns, large enough that numpy's per-call cost
# vanishes.
CHUNK_RECORDS = 16384


class Mapping:
    """A file's bytes, mapped read only; ``buffer`` is None for an empty file."""

    def __init__(self, path):
        self.path = path
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
        try:
            st = os.fstat(fd)
            if not stat.S_ISREG(st.st_mode):
                raise DamagedRunError([f"{path}: not a regular file (a device, pipe or socket)"], path)
            self.size = st.st_size
            self.buffer = mmap.mmap(fd, self.size, access=mmap.ACCESS_READ) if self.size else None
        finally:
            os.close(fd)
        if self.buffer is not None:
            self.buffer.madvise(mmap.MADV_SEQUENTIAL)

    def array(self, dtype, count, offset=0):
        """``count`` elements of ``dtype`` from byte ``offset`` on, read only, without a copy."""
        if count == 0:
            return np.zeros(0, dtype)
        return np.frombuffer(self.buffer, dtype, count=count, offset=offset)

    def int32(self, offset):
        return int(np.frombuffer(self.buffer, "<i4", count=1, offset=offset)[0])


def record_dtype(fields, payload):
    """The numpy type of one framed record whose payload holds ``fields`` (name, type, payload
    offset); the length words are left out of the fields."""
    return np.dtype({
        "names": [name for name, _, _ in fields],
        "formats": [kind for _, kind, _ in fields],
        "offsets": [WORD + offset for _, _, offset in fields],
        "itemsize": payload + 2 * WORD,
    })


def describe_fault(mapping, record, offset, payload_sizes):
    """Why the record that starts at byte ``offset`` (number ``record``, from 1) is not a whole,
    correctly framed record with one of ``payload_sizes`` (empty: any size), in the words of
    linex-util check; None when it is one. Returns (text, torn): torn when the file ends inside
    the record and its length word is one the file's kind allows, the mark of a cut-short write.
    """
    where = f"record {record} (byte {offset}): "
    left = mapping.size - offset
    if left == 0:
        return None
    if left < WORD:
        return where + f"only {left} bytes left for a length word", True
    leading = mapping.int32(offset)
    if leading < 0:
        return where + f"negative length word {leading}", False
    allowed = not payload_sizes or leading in payload_sizes
    if left < leading + 2 * WORD:
        return where + f"length word {leading} but only {left - WORD} bytes follow it", allowed
    if not allowed:
        sizes = " or ".join(str(s) for s in payload_sizes)
        return where + f"payload of {leading} bytes, expected {sizes}", False
    trailer = mapping.int32(offset + WORD + leading)
    if trailer != leading:
        return where + f"length word {leading} before the payload but {trailer} after it", False
    return None


def fault_problem(mapping, record, offset, payload_sizes, damaged="damaged at "):
    """check's finding for the fault at ``offset``, or None."""
    fault = describe_fault(mapping, record, offset, payload_sizes)
    if fault is None:
        return None
    text, torn = fault
    return f"{mapping.path}: " + ("ends in part of a record: " if torn else damaged) + text


def whole_records(mapping, payload, validate):
    """The number of whole, correctly framed records of ``payload`` bytes before the first
    fault, and that fault as (check's finding, path, record, byte offset), or None. Without
    ``validate``, the records that fit in the file, unchecked."""
    stride = payload + 2 * WORD
    fit = mapping.size // stride
    if not validate:
        return fit, None
    words = mapping.array("<i4", fit * stride // WORD).reshape(fit, stride // WORD)
    leading, trailing = words[:, 0], words[:, -1]
    good = fit
    chunk = CHUNK_RECORDS
    for start in range(0, fit, chunk):
        stop = min(start + chunk, fit)
        bad = leading[start:stop] != payload
        bad |= trailing[start:stop] != payload
        if bad.any():
            good = start + int(bad.argmax())
            break
    problem = fault_problem(mapping, good + 1, good * stride, (payload,))
    return good, None if problem is None else (problem, mapping.path, good + 1, good * stride)
