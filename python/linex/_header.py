"""The run header (fort.93): its first record, as the fields dump --kind header shows."""

import types

import numpy as np

from . import _layout
from ._errors import DamagedRunError
from ._framing import WORD, describe_fault


def read_header(file):
    """The header's fields in ``file`` (a RecordFile) as a read-only mapping, named and valued as
    ``linex-util dump --kind header`` shows them: ints, np.float32 and floats. Raises
    DamagedRunError when the file holds no whole first record of at least a header's read form,
    as check reports it. Reads no more than a header's written form, whatever the record's size."""
    path = file.path
    if file.size == 0:
        raise DamagedRunError([f"{path}: empty, no header record"], path)
    fault = describe_fault(file, 1, 0, ())
    if fault is not None:
        raise DamagedRunError([f"{path}: not one whole record: {fault[0]}"], path, 1, 0)
    size = file.int32(0)
    if size < _layout.HEADER_READ_BYTES:
        raise DamagedRunError(
            [f"{path}: its record has a payload of {size} bytes, fewer than the "
             f"{_layout.HEADER_READ_BYTES} of a run header"], path)
    payload = np.frombuffer(file.read(WORD, min(size, _layout.HEADER_WRITTEN_BYTES)), np.uint8)
    fields = {"payload_bytes": size, "form": "written" if size == _layout.HEADER_WRITTEN_BYTES else "read"}
    for name, kind, offset, count in _layout.HEADER_FIELDS:
        kind = np.dtype(kind)
        if offset + count * kind.itemsize > size:
            continue
        values = payload[offset:offset + count * kind.itemsize].view(kind)
        if count > 1:
            fields.update(_block_summary(name, values))
        elif kind.kind == "i":
            fields[name] = int(values[0])
        elif kind.itemsize == 8:
            fields[name] = float(values[0])
        else:
            fields[name] = values[0].copy()
    return types.MappingProxyType(fields)


def _block_summary(name, values):
    """A block of values as dump summarises it: count, non-zero values, NaNs (when there are
    any), and the least and largest value that is not a NaN (when there is one)."""
    nan = np.isnan(values)
    numbers = values[~nan]
    summary = {f"{name}_count": len(values), f"{name}_nonzero": int(np.count_nonzero(numbers))}
    if nan.any():
        summary[f"{name}_nan"] = int(nan.sum())
    if len(numbers):
        summary[f"{name}_min"] = numbers.min()
        summary[f"{name}_max"] = numbers.max()
    return summary
