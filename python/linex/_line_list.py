"""The packed line list (fort.11) decoded into the columns of ``linex-util dump --kind list``."""

import math
import os

import numpy as np

from . import _layout, _names
from ._errors import DamagedRunError
from ._files import RunChangedError, identity
from ._framing import RecordFile
from ._table import make_table, table_result
from ._units import as_qtable, require_astropy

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


def read_line_list(path, as_frame=False, validate=True, window=None, as_table=False):
    """Decodes the packed line list ``path`` (str, bytes or os.PathLike) into the columns of
    ``linex-util dump --kind list --csv``, with the same names and values: a structured array,
    a pandas DataFrame with ``as_frame=True`` (indexed by ``record``; ``species`` a
    Categorical), or an astropy QTable with ``as_table=True`` (units and descriptions).

    ``window=(lo_nm, hi_nm)`` gives only the records whose ``wavelength_nm`` (vacuum) lies in
    lo_nm..hi_nm, both ends included: found by bisection, as linex finds its window, and only
    they are read. Their ``record`` numbers are those in the whole list.

    The file is read in blocks and decoded a block at a time, vectorised. With ``validate``
    (the default) a size that is no multiple of 16 and an unsorted list (within the window,
    when one is given) raise DamagedRunError, as ``linex-util check`` reports them; otherwise a
    trailing part of a record is left out. RunChangedError when the file changed while it was
    read (another process replaced or rewrote it).
    """
    path = _names.path_text(path)
    with RecordFile(path) as file:
        return _read(file, path, as_frame, validate, window, as_table)


def open_line_list(path, validate=True):
    """The packed line list ``path`` as a LineList: its length and wavelength range at once,
    and windows of it read by bisection."""
    return LineList(_names.path_text(path), validate)


class LineList:
    """A packed line list, as it was when opened: ``len()`` its records, ``range`` the vacuum
    wavelengths of its first and last record in nm (None for an empty list), ``window(lo_nm,
    hi_nm)`` the records in that range decoded, ``lines()`` all of them. It holds no file open;
    a read after another process changed the file raises RunChangedError, and ``reload()``
    takes the list as it is now."""

    def __init__(self, path, validate=True):
        self.path, self._validate = path, validate
        self.reload()

    def reload(self):
        with RecordFile(self.path) as file:
            _check_size(file, self.path, self._validate)
            self._identity, self._count = file.identity, file.size // PACKED_DTYPE.itemsize
            self.range = None if self._count == 0 else (_wavelength_at(file, 0), _wavelength_at(file, self._count - 1))

    def __len__(self):
        return self._count

    def __repr__(self):
        span = "" if self.range is None else f", {self.range[0]:.6f}..{self.range[1]:.6f} nm"
        return f"<linex line list {self.path!r}: {self._count} records{span}>"

    def window(self, lo_nm, hi_nm, as_frame=False, as_table=False):
        """The records whose vacuum wavelength lies in lo_nm..hi_nm (both included), decoded
        as read_line_list decodes them."""
        return self._read((lo_nm, hi_nm), as_frame, as_table)

    def lines(self, as_frame=False, as_table=False):
        """Every record, decoded as read_line_list decodes them."""
        return self._read(None, as_frame, as_table)

    def _read(self, window, as_frame, as_table):
        with RecordFile(self.path) as file:
            if file.identity != self._identity:
                raise RunChangedError(self.path, "changed since the list was opened (by another process): "
                                                 "LineList.reload() takes it as it is now")
            return _read(file, self.path, as_frame, self._validate, window, as_table)


def _read(file, path, as_frame, validate, window, as_table):
    """read_line_list's work on the open ``file``."""
    if as_table:
        require_astropy()
    _check_size(file, path, validate)
    count = file.size // PACKED_DTYPE.itemsize
    first, count = (0, count) if window is None else _bisect(file, count, *window)
    result = _decode(file, path, as_frame and not as_table, validate, first, count)
    if identity(os.fstat(file.fd)) != file.identity:
        raise RunChangedError(path, "changed while it was read (by another process)")
    return as_qtable(result, "list") if as_table else result


# dump's derivations of a line list's columns that _decode makes.
DERIVATIONS_DECODED = frozenset({"record_number", "iwl_wavelength", "species_row_code", "tablog", "tablog_log10",
                                 "selected", "species_row_ispx"})


def _check_size(file, path, validate):
    record_bytes = PACKED_DTYPE.itemsize
    count = file.size // record_bytes
    if validate and file.size % record_bytes:
        raise DamagedRunError(
            [f"{path}: size {file.size} bytes is not a multiple of {record_bytes}: its last record is incomplete"],
            path, count + 1, count * record_bytes)


_IWL_OFFSET = PACKED_DTYPE.fields["iwl"][1]


def _wavelength_at(file, index):
    """The vacuum wavelength of record ``index`` (from 0) in nm, computed as _wavelengths
    computes it."""
    iwl = int.from_bytes(file.read(index * PACKED_DTYPE.itemsize + _IWL_OFFSET, 4), "little", signed=True)
    return _exp(float(iwl) * _layout.WLSTEP)


def _bisect(file, count, lo_nm, hi_nm):
    """(first record, number of records) of the records, from 0, whose wavelength lies in
    lo_nm..hi_nm: the first at or above lo_nm and the first above hi_nm, each by bisection
    over the sorted list (about 26 reads of 4 bytes for 50,000,000 records)."""
    lo_nm, hi_nm = float(lo_nm), float(hi_nm)
    if math.isnan(lo_nm) or math.isnan(hi_nm):
        raise ValueError("window: a wavelength is NaN")

    def first_where(above):
        low, high = 0, count
        while low < high:
            middle = (low + high) // 2
            if above(_wavelength_at(file, middle)):
                high = middle
            else:
                low = middle + 1
        return low

    start = first_where(lambda wavelength: wavelength >= lo_nm)
    end = first_where(lambda wavelength: wavelength > hi_nm)
    return start, max(end - start, 0)


def _decode(file, path, as_frame, validate, start, count):
    """Records start..start+count-1 (from 0) of ``file`` decoded into a table."""
    tablog, log10, ispx, species = (_table(name) for name in ("tablog", "log10", "ispx", "species"))
    # Each derivation's type; in a frame the species column holds rows until it becomes a
    # Categorical of their names.
    kinds = {"record_number": np.int64, "iwl_wavelength": np.float64,
             "species_row_code": np.int32 if as_frame else species.dtype, "tablog": tablog.dtype,
             "tablog_log10": np.float64, "selected": np.int8, "species_row_ispx": np.int32}
    derived = _layout.DERIVATIONS["list"]  # dump's columns, in its order
    table, columns = make_table(count, [(name, kinds[derivation]) for name, derivation, _ in derived], as_frame)
    # A frame's species column: the species rows, a Categorical of their names in the end.
    codes = {name: species for name, derivation, _ in derived if derivation == "species_row_code"}
    previous = None  # IWL of the record before the block
    for first, block in file.blocks(PACKED_DTYPE.itemsize, count, start):
        records = block.view(PACKED_DTYPE)
        iwl = records["iwl"]
        if validate:
            _check_sorted(path, iwl, first, previous)
            previous = iwl[-1]
        rows = slice(first - start, first - start + len(records))
        for name, derivation, source in derived:
            if derivation == "record_number":
                columns[name][rows] = np.arange(first + 1, first + len(records) + 1)
                continue
            field = records[source]
            if derivation == "iwl_wavelength":
                columns[name][rows] = _wavelengths(field)
            elif derivation == "tablog":
                columns[name][rows] = tablog[field]
            elif derivation == "tablog_log10":
                columns[name][rows] = log10[field]
            elif derivation == "selected":
                columns[name][rows] = field <= 0  # marked for conversion
            else:
                # The species row: |ISPC| div 10 (widened first, so that -32768 gives 3276).
                row = np.abs(field.astype(np.int32)) // 10
                if derivation == "species_row_ispx":
                    columns[name][rows] = ispx[row]
                elif derivation == "species_row_code":
                    columns[name][rows] = row if as_frame else species[row]
    return table_result(table, columns, as_frame, names_of=codes)


def _check_sorted(path, iwl, first, previous):
    """Raises check's finding on the first record of the block (records ``first``.. of the
    list) whose IWL lies below that of the record before it; ``previous`` is the IWL of the
    record before the block (None for the first block read)."""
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
