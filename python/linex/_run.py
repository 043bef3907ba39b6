"""A run directory: its header, its two line files mapped as record arrays, their check."""

import os
import types

import numpy as np

from . import _layout, _names
from ._errors import DamagedRunError
from . import _framing
from ._framing import WORD, Mapping, record_dtype, whole_records
from ._header import read_header
from ._line_list import read_line_list
from ._numbers import shortest
from ._table import as_table, column_names

COMPACT_DTYPE = record_dtype(_layout.COMPACT_FIELDS, _layout.COMPACT_PAYLOAD_BYTES)
FULL_DTYPE = record_dtype(_layout.FULL_FIELDS, _layout.FULL_PAYLOAD_BYTES)


def open_run(path=".", *, line_list=None, compact=None, full=None, header=None, validate=True):
    """Opens the run directory ``path`` and returns its Run.

    The files are those linex uses when it runs in ``path``: fort.11, fort.12, fort.14 and
    fort.93, or what FORT11, FORT12, FORT14 and FORT93 name (blanks around the value dropped,
    a leading ``~/`` from HOME, a relative name taken in ``path``). ``line_list``, ``compact``,
    ``full`` and ``header`` name a file in place of both, by the same rules.

    With ``validate`` (the default) both line files are checked as ``linex-util check`` checks
    them: every record's length words, the counts of the two files and the header's NLINES, and
    that record k of one and of the other describe the same line. What fails raises
    DamagedRunError. ``validate=False`` skips that, for a caller who has just run check; the
    arrays then hold every record that fits in each file.
    """
    directory = os.fspath(path)
    names = {
        "line_list": _names.unit_file_name(_names.LINE_LIST, directory, line_list),
        "compact": _names.unit_file_name(_names.COMPACT, directory, compact),
        "full": _names.unit_file_name(_names.FULL, directory, full),
        "header": _names.unit_file_name(_names.HEADER, directory, header),
    }
    return Run(directory, names, validate)


class Run:
    """One run directory's files, read where they lie.

    ``header``: the run header's fields (a read-only mapping, as dump --kind header shows them).
    ``compact``, ``full``: the two line files as read-only structured arrays over the mapped
    files, one element per record, fields named as the columns of dump --csv.
    ``files``: the four file names.
    """

    def __init__(self, directory, names, validate):
        self.directory = directory
        self.files = types.MappingProxyType(names)
        self.header = read_header(names["header"])
        compact = Mapping(names["compact"])
        full = Mapping(names["full"])
        nc, compact_fault = whole_records(compact, _layout.COMPACT_PAYLOAD_BYTES, validate)
        nf, full_fault = whole_records(full, _layout.FULL_PAYLOAD_BYTES, validate)
        self.compact = compact.array(COMPACT_DTYPE, nc)
        self.full = full.array(FULL_DTYPE, nf)
        self._full_mapping = full
        if validate:
            self._check(compact_fault, full_fault)

    def __len__(self):
        """The number of lines: records of the full line file."""
        return len(self.full)

    def __repr__(self):
        h = self.header
        medium = "air" if h["IFVAC"] == 0 else "vacuum"
        return (f"<linex run {self.directory!r}: {len(self.full)} lines, window {shortest(h['WLBEG'])}.."
                f"{shortest(h['WLEND'])} nm in {medium}>")

    def lines(self, columns=None, as_frame=False):
        """The full line file decoded: the columns of ``linex-util dump --kind full --csv``
        (or those named in ``columns``), with its names and values, as a structured array, or
        a pandas DataFrame with ``as_frame=True``. Texts are str, bytes outside printable
        ASCII and the backslash written \\xNN, as dump writes them."""
        names = column_names("full")
        if columns is not None:
            unknown = [c for c in columns if c not in names]
            if unknown:
                raise KeyError(f"no such column of a full line file: {', '.join(map(str, unknown))}")
            names = [c for c in names if c in columns]
        made = {}  # name -> (numpy type, function making the column)
        for name in names:
            if name == "record":
                made[name] = (np.int64, lambda: np.arange(1, len(self.full) + 1))
                continue
            kind = FULL_DTYPE.fields[name][0]
            if kind.kind == "S":
                plain = self._plain(name)
                width = kind.itemsize if plain.all() else 4 * kind.itemsize
                made[name] = (f"U{width}", lambda name=name, plain=plain: self._text(name, plain))
            else:
                made[name] = (kind, lambda name=name: self.full[name])
        return as_table("full", len(self.full), made, as_frame)

    def line_list(self, as_frame=False, validate=True):
        """The run's packed line list decoded: see read_line_list."""
        return read_line_list(self.files["line_list"], as_frame=as_frame, validate=validate)

    def _raw(self, name):
        """The bytes of field ``name`` of every full record: a (records, size) view."""
        kind, start = FULL_DTYPE.fields[name][:2]
        stride = FULL_DTYPE.itemsize
        rows = self._full_mapping.array(np.uint8, len(self.full) * stride).reshape(-1, stride)
        return rows[:, start:start + kind.itemsize]

    def _plain(self, name):
        """For each full record, whether text field ``name`` is printable ASCII without a
        backslash, which dump shows as it is."""
        raw = self._raw(name)
        plain = np.empty(len(raw), bool)
        chunk = _framing.CHUNK_RECORDS
        for first in range(0, len(raw), chunk):
            part = raw[first:first + chunk]
            plain[first:first + chunk] = ((part >= 0x20) & (part < 0x7F) & (part != 0x5C)).all(axis=1)
        return plain

    def _text(self, name, plain):
        """Text field ``name`` of every full record as str, as dump writes it: bytes outside
        printable ASCII, and the backslash, as \\xNN (no run of linex writes them; those
        records are done one by one)."""
        values = self.full[name]
        size = values.dtype.itemsize
        if plain.all():
            return values.astype(f"U{size}")
        text = np.empty(len(values), f"U{4 * size}")
        text[plain] = values[plain].astype(f"U{size}")
        raw = self._raw(name)
        for i in np.flatnonzero(~plain):
            text[i] = "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else f"\\x{c:02x}" for c in raw[i].tolist())
        return text

    def _check(self, compact_fault, full_fault):
        """Raises DamagedRunError with check's findings on the line files, in its order."""
        cp, fp = self.files["compact"], self.files["full"]
        problems = []  # (text, path, record, offset)
        problems += [fault for fault in (compact_fault, full_fault) if fault is not None]
        nc, nf = len(self.compact), len(self.full)
        batch = _layout.KILLED_RUN_BATCH
        if nc == nf + 1:
            problems.append((f"{cp} holds one record more than {fp}: a failed run leaves this (its last line "
                             "reached only the compact file)", cp, None, None))
        elif nc > nf and nc - nf <= batch:
            problems.append((f"{cp} holds {nc - nf} records more than {fp}: a run killed between its writes "
                             f"leaves the compact file up to a batch ({batch} records) ahead", cp, None, None))
        elif nc > nf:
            problems.append((f"{cp} holds {nc - nf} records more than {fp}, more than a killed run leaves",
                             cp, None, None))
        elif nf > nc:
            problems.append((f"{fp} holds {nf - nc} records more than {cp}: no run of linex leaves this",
                             fp, None, None))
        nlines = self.header["NLINES"]
        header = self.files["header"]
        if nlines < 0:
            problems.append((f"{header}: NLINES {nlines} is negative: it counts no lines of the line files",
                             header, None, None))
        else:
            counts = f"{cp} holds {nc} whole records, {fp} {nf}, the header's NLINES counts {nlines}"
            if nc > nlines or nf > nlines:
                problems.append((f"records past NLINES: {counts}: a failed or killed run wrote lines that the "
                                 "header does not count", cp if nc > nlines else fp, None, None))
            if nc < nlines or nf < nlines:
                problems.append((f"records missing: {counts}: lines that the header counts are gone",
                                 cp if nc < nlines else fp, None, None))
        mismatch = self._first_mismatch()
        if mismatch is not None:
            k, disagreeing, pairs = mismatch
            c, f = self.compact[k - 1], self.full[k - 1]
            problems.append((f"pairs: record {k} of {cp} (ISPX {c['ispx']}, ENLO {shortest(c['enlo_cm1'])} cm^-1) "
                             f"and of {fp} (ISPX {f['ispx']}, ENLO {shortest(f['enlo_cm1'])} cm^-1) describe "
                             f"different lines; {disagreeing} of {pairs} pairs disagree",
                             cp, k, (k - 1) * COMPACT_DTYPE.itemsize))
        if problems:
            _, path, record, offset = problems[0]
            lines = [text for text, _, _, _ in problems]
            lines.append(f"('linex-util check {self.directory}' says what to do)")
            raise DamagedRunError(lines, path, record, offset)

    def _first_mismatch(self):
        """(k, disagreeing, compared) for the first pair of records, record k of each file,
        whose ISPX or ENLO differ bit for bit; None when all pairs agree."""
        pairs = min(len(self.compact), len(self.full))
        # The same fields, viewed as raw 32-bit words, so that NaNs compare by their bits.
        fields = ("ispx", "enlo_cm1")
        compact = [self.compact[name].view("<u4") for name in fields]
        full = [self.full[name].view("<u4") for name in fields]
        first, disagreeing = None, 0
        for start in range(0, pairs, _framing.CHUNK_RECORDS):
            stop = min(start + _framing.CHUNK_RECORDS, pairs)
            differ = compact[0][start:stop] != full[0][start:stop]
            differ |= compact[1][start:stop] != full[1][start:stop]
            n = int(np.count_nonzero(differ))
            if n and first is None:
                first = start + int(differ.argmax()) + 1
            disagreeing += n
        return None if first is None else (first, disagreeing, pairs)
