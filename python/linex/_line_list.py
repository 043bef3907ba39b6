"""The packed line list (fort.11) decoded into the columns of ``linex-util dump --kind list``."""

import math
import os

import numpy as np

from . import _layout
from ._errors import DamagedRunError
from . import _framing
from ._framing import Mapping
from ._table import as_table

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


def packed_records(path):
    """The list's whole records as a read-only structured array over the mapped file (fields
    iwl, ispc, ixen, ixgf, ixd1, ixd2, ixd3), and the file's mapping."""
    mapping = Mapping(path)
    return mapping.array(PACKED_DTYPE, mapping.size // PACKED_DTYPE.itemsize), mapping


def _check(path, mapping, records):
    """check's findings on the list: a size that is no multiple of 16, and the first record
    whose IWL lies below that of the record before it."""
    record_bytes = PACKED_DTYPE.itemsize
    if mapping.size % record_bytes:
        n = len(records)
        raise DamagedRunError(
            [f"{path}: size {mapping.size} bytes is not a multiple of {record_bytes}: its last record is incomplete"],
            path, n + 1, n * record_bytes)
    iwl = records["iwl"]
    chunk = _framing.CHUNK_RECORDS
    for start in range(1, len(iwl), chunk):
        stop = min(start + chunk, len(iwl))
        below = iwl[start:stop] < iwl[start - 1:stop - 1]
        if below.any():
            i = start + int(below.argmax())
            raise DamagedRunError(
                [f"{path}: not sorted by wavelength: record {i + 1} (IWL {iwl[i]}) lies below record {i} "
                 f"(IWL {iwl[i - 1]})"], path, i + 1, i * record_bytes)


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
    out = np.empty(len(iwl), np.float64)
    chunk = _framing.CHUNK_RECORDS
    for start in range(0, len(iwl), chunk):
        x = iwl[start:start + chunk].astype(np.float64) * _layout.WLSTEP
        exp = math.exp if x.max() < 709.0 else _exp  # exp(709) is below the largest float64
        out[start:start + chunk] = np.fromiter(map(exp, x.tolist()), np.float64, count=len(x))
    return out


def read_line_list(path, as_frame=False, validate=True):
    """Decodes the packed line list ``path`` into the columns of ``linex-util dump --kind list
    --csv``, with the same names and values: a structured array, or a pandas DataFrame with
    ``as_frame=True``.

    The file is mapped, not read into memory, and decoded a column at a time. With
    ``validate`` (the default) a size that is no multiple of 16 and an unsorted list raise
    DamagedRunError, as ``linex-util check`` reports them; otherwise a trailing part of a
    record is left out.
    """
    path = os.fspath(path)
    records, mapping = packed_records(path)
    if validate:
        _check(path, mapping, records)
    tablog = _table("tablog")

    def row():
        """The species row of each record: |ISPC| div 10 (widened first: -32768 gives 3276)."""
        return np.abs(records["ispc"].astype(np.int32)) // 10

    def value(field):
        return tablog.dtype, lambda: tablog[records[field]]

    columns = {
        "record": (np.int64, lambda: np.arange(1, len(records) + 1)),
        "wavelength_nm": (np.float64, lambda: _wavelengths(records["iwl"])),
        "species": (_table("species").dtype, lambda: _table("species")[row()]),
        "gf": value("ixgf"),
        "loggf": (np.float64, lambda: _table("log10")[records["ixgf"]]),
        "elo_cm1": value("ixen"),
        "damp1": value("ixd1"),
        "damp2": value("ixd2"),
        "damp3": value("ixd3"),
        # Marked for conversion: ISPC <= 0.
        "select": (np.int8, lambda: records["ispc"] <= 0),
        "ispx": (np.int32, lambda: _table("ispx")[row()]),
    }
    return as_table("list", len(records), columns, as_frame)
