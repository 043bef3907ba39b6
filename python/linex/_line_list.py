"""The packed line list (fort.11) decoded into the columns of ``linex-util dump --kind list``."""

import math
import os

import numpy as np

from . import _layout
from ._errors import DamagedRunError
from ._framing import RecordFile
from ._table import column_names, make_table, table_result

PACKED_DTYPE = np.dtype({
    "names": [name for name, _, _ in _layout.PACKED_FIELDS],
    "formats": [kind for _, kind, _ in _layout.PACKED_FIELDS],
    "offsets": [offset for _, _, offset in _layout.PACKED_FIELDS],
    "itemsize": _layout.PACKED_RECORD_BYTES,
})

_tables = {}


def _table(name):
    """The value tables, loaded on first use: TABLOG (float32 by index), log10 of each entry
    (float64), and by species row ISPTAB and the species code."""
    if not _tables:
        tablog = np.load(os.path.join(os.path.dirname(__file__), "_tablog.npy"))
        _tables["tablog"] = tablog
        # dump's log gf is the C library's log10 of the float32 entry widened to 64 bits;
        # math.log10 is that function (numpy's own may differ in the last bit), and log10(0) is
        # minus infinity there.
        _tables["log10"] = np.array([math.log10(v) if v > 0 else -math.inf for v in tablog.astype(np.float64).tolist()])
        _tables["ispx"] = np.array(_layout.ISPTAB_BY_ROW, dtype=np.int32)
        _tables["species"] = np.array(_layout.SPECIES_BY_ROW)
    return _tables[name]


def _exp(x):
    """The C library's exp, which math.exp calls, with its +infinity past the float64 range
    (where math.exp raises instead)."""
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def _wavelengths(iwl):
    """exp(IWL * WLSTEP) in nm, the vacuum wavelength of each record: the product in 64 bits,
    then the C library's exp, as linex and dump compute it (numpy's own exp differs from it in
    the last bit for a good part of the values on processors with AVX-512)."""
    x = iwl.astype(np.float64) * _layout.WLSTEP
    exp = math.exp if len(x) == 0 or x.max() < 709.0 else _exp  # exp(709) is below the largest float64
    return np.fromiter(map(exp, x.tolist()), np.float64, count=len(x))


def read_line_list(path, as_frame=False, validate=True):
    """Decodes the packed line list ``path`` into the columns of ``linex-util dump --kind list
    --csv``, with the same names and values: a structured array, or a pandas DataFrame with
    ``as_frame=True`` (indexed by ``record``; ``species`` a Categorical).

    The file is read in blocks and decoded a block at a time, vectorised. With ``validate``
    (the default) a size that is no multiple of 16 and an unsorted list raise DamagedRunError,
    as ``linex-util check`` reports them; otherwise a trailing part of a record is left out.
    """
    path = os.fspath(path)
    file = RecordFile(path)
    try:
        return _decode(file, path, as_frame, validate)
    finally:
        file.close()


def _decode(file, path, as_frame, validate):
    record_bytes = PACKED_DTYPE.itemsize
    count = file.size // record_bytes
    if validate and file.size % record_bytes:
        raise DamagedRunError(
            [f"{path}: size {file.size} bytes is not a multiple of {record_bytes}: its last record is incomplete"],
            path, count + 1, count * record_bytes)
    tablog, log10, ispx, species = (_table(name) for name in ("tablog", "log10", "ispx", "species"))
    # In a frame the species column holds rows until it becomes a Categorical of their names.
    kinds = {"record": np.int64, "wavelength_nm": np.float64, "species": np.int32 if as_frame else species.dtype,
             "loggf": np.float64, "select": np.int8, "ispx": np.int32}
    names = column_names("list")
    table, columns = make_table(count, [(name, kinds.get(name, tablog.dtype)) for name in names], as_frame)
    previous = None  # IWL of the record before the block
    for first, block in file.blocks(record_bytes, count):
        records = block.view(PACKED_DTYPE)
        iwl, ispc = records["iwl"], records["ispc"]
        if validate:
            _check_sorted(path, iwl, first, previous)
            previous = iwl[-1]
        rows = slice(first, first + len(records))
        # The species row: |ISPC| div 10 (widened first, so that -32768 gives 3276).
        row = np.abs(ispc.astype(np.int32)) // 10
        columns["record"][rows] = np.arange(first + 1, first + len(records) + 1)
        columns["wavelength_nm"][rows] = _wavelengths(iwl)
        columns["species"][rows] = row if as_frame else species[row]
        columns["gf"][rows] = tablog[records["ixgf"]]
        columns["loggf"][rows] = log10[records["ixgf"]]
        columns["elo_cm1"][rows] = tablog[records["ixen"]]
        for n in (1, 2, 3):
            columns[f"damp{n}"][rows] = tablog[records[f"ixd{n}"]]
        columns["select"][rows] = ispc <= 0  # marked for conversion
        columns["ispx"][rows] = ispx[row]
    return table_result(table, columns, as_frame, names_of={"species": species})


def _check_sorted(path, iwl, first, previous):
    """Raises check's finding on the first record of the block (records ``first``.. of the
    list) whose IWL lies below that of the record before it; ``previous`` is the IWL of the
    record before the block (None for the first block)."""
    before = iwl[:-1] if previous is None else np.concatenate(([previous], iwl[:-1]))
    later = iwl[1:] if previous is None else iwl
    below = later < before
    if below.any():
        i = int(below.argmax()) + (first + 1 if previous is None else first)  # index in the list
        j = i - first
        record_bytes = PACKED_DTYPE.itemsize
        raise DamagedRunError(
            [f"{path}: not sorted by wavelength: record {i + 1} (IWL {iwl[j]}) lies below record {i} "
             f"(IWL {before[below.argmax()]})"], path, i + 1, i * record_bytes)
