"""Texts of the decoded tables: stored texts written as dump writes them, species names, and
the codes of a pandas Categorical for both.

A structured array keeps a stored text as its bytes (``S64``, ``S4``): 64 bytes a row, copied
as they lie. dump writes each byte outside printable ASCII, and the backslash, as ``\\xNN``;
escaped_text does the same for a whole column, once per distinct value. A DataFrame holds such
columns, and the species names, as a Categorical of those texts: a run's lines share a few
distinct values (linex writes the same 64 blanks and the same tag in every record), so a column
costs a byte or two a row instead of a Python object per row.
"""

import numpy as np

from . import _layout

# dump's species column by ISPX; an ISPX outside the table is "ISPX N".
SPECIES_NAMES = np.array(_layout.SPECIES_NAME_BY_ISPX)
# Wide enough for "ISPX -2147483648".
WIDEST_SPECIES = np.dtype("U16")


def escape(raw):
    """The bytes ``raw`` as dump writes a stored text: printable ASCII but the backslash as it
    is, every other byte as \\xNN."""
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else f"\\x{c:02x}" for c in raw)


def rows_of(data, count, stride, start, width):
    """The stored texts of ``count`` records of ``stride`` bytes in ``data`` (contiguous bytes, a
    1-d uint8 array), each ``width`` bytes from byte ``start`` of its record, as a 2-d array one
    text a row: of 32-bit words where the layout allows, which compare four times faster than
    bytes. Either way a row's tobytes() is the text's bytes."""
    if stride % 4 == 0 and start % 4 == 0 and width % 4 == 0:
        return data.view("<u4").reshape(count, stride // 4)[:, start // 4:(start + width) // 4]
    return data.reshape(count, stride)[:, start:start + width]


class TextCodes:
    """Codes of one text column, block by block (and run by run): each distinct byte string
    gets the next code; ``texts`` holds them escaped, by code."""

    def __init__(self):
        self._code_of = {}
        self.texts = []
        self._last = None  # (words of the last new row, its code): the usual value of the next block

    def _code(self, row_bytes):
        code = self._code_of.get(row_bytes)
        if code is None:
            code = self._code_of[row_bytes] = len(self.texts)
            self.texts.append(escape(row_bytes))
        return code

    def add(self, rows, codes):
        """Writes into ``codes`` the code of each row of ``rows`` (as rows_of gives them)."""
        if len(rows) == 0:
            return
        if self._last is None or not np.array_equal(self._last[0], rows[0]):
            self._last = rows[0].copy(), self._code(rows[0].tobytes())
        same = (rows == self._last[0]).all(axis=1)
        codes[same] = self._last[1]
        if same.all():
            return
        other = np.flatnonzero(~same)
        distinct, inverse = np.unique(rows[other], axis=0, return_inverse=True)
        codes[other] = np.array([self._code(row.tobytes()) for row in distinct], np.int32)[inverse]


def escaped_text(values):
    """The texts of ``values`` (a numpy array of fixed-width bytes, such as ``lines()["text64"]``)
    as ``linex-util dump --csv`` writes them: a str array of the same shape, each byte outside
    printable ASCII, and the backslash, written \\xNN. Every byte counts, trailing NULs too
    (which numpy drops from an element it hands out as bytes: pass arrays, not elements)."""
    if not isinstance(values, np.ndarray) or values.dtype.kind != "S":
        kind = values.dtype if isinstance(values, np.ndarray) else type(values).__name__
        raise TypeError(f"escaped_text takes a numpy array of bytes (an 'S' array), not {kind}")
    values = np.ascontiguousarray(values)
    shape, width = values.shape, values.dtype.itemsize
    flat = values.reshape(-1)
    if width == 0 or len(flat) == 0:
        return np.full(shape, "", dtype="U1")
    coder, codes = TextCodes(), np.empty(len(flat), np.int32)
    coder.add(rows_of(flat.view(np.uint8), len(flat), width, 0, width), codes)
    return np.array(coder.texts)[codes].reshape(shape)


def species_of(ispx):
    """dump's species column for the ISPX values ``ispx``: (names, wide), where names is a str
    array of SPECIES_NAMES' width and wide the positions (a boolean array) of values outside
    the table, whose names ("ISPX N") are set only in names_wide."""
    last = len(SPECIES_NAMES) - 1
    wide = (ispx < 0) | (ispx > last)
    return SPECIES_NAMES[np.clip(ispx, 0, last)], wide


def names_wide(ispx):
    """dump's species column for ISPX values, in WIDEST_SPECIES: "ISPX N" for any outside the
    table."""
    names, wide = species_of(ispx)
    names = names.astype(WIDEST_SPECIES)
    names[wide] = [f"ISPX {v}" for v in ispx[wide].tolist()]
    return names


def categorical_of(index, names):
    """Codes and categories of a Categorical of ``names[index]``, for ``index`` values that
    ``names`` (a str array) covers: only the names present, in the order of the table."""
    counts = np.bincount(index, minlength=len(names))
    present = np.flatnonzero(counts)
    code_of = np.zeros(len(names), np.int32)
    code_of[present] = np.arange(len(present), dtype=np.int32)
    return code_of[index], names[present].tolist()


def species_categorical(ispx):
    """Codes and categories of a Categorical of the species names of ``ispx``."""
    last = len(SPECIES_NAMES) - 1
    wide = (ispx < 0) | (ispx > last)
    if not wide.any():
        return categorical_of(ispx, SPECIES_NAMES)
    distinct, inverse = np.unique(ispx, return_inverse=True)
    return inverse.astype(np.int32), names_wide(distinct).tolist()
