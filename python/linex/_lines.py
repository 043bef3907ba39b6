"""The full line file decoded into the columns of ``linex-util dump --kind full --csv``: one
table allocated for every row it will hold, filled from one or more files block by block.

In a structured array the stored values keep their types, the two stored texts their bytes
(``text64`` ``S64``, ``tag`` ``S4``), and ``species`` is a str column. In a DataFrame the texts
and the species are Categoricals of str as dump writes them, and the record number (with a
campaign's run number before it) is the index.
"""

import concurrent.futures

import numpy as np

from . import _framing, _layout, _text
from ._framing import record_dtype
from ._table import column_names, pandas

FULL_DTYPE = record_dtype(_layout.FULL_FIELDS, _layout.FULL_PAYLOAD_BYTES)
TEXTS = tuple(name for name, kind, _ in _layout.FULL_FIELDS if kind.startswith("S"))
# How dump derives each column (_layout, generated): the record number, the species name of a
# stored ISPX, and the stored fields (column name: its field).
_DERIVED = {name: (derivation, source) for name, derivation, source in _layout.DERIVATIONS["full"]}
RECORD = next(name for name, (derivation, _) in _DERIVED.items() if derivation == "record_number")
SPECIES, SPECIES_SOURCE = next((name, source) for name, (derivation, source) in _DERIVED.items()
                               if derivation == "species_name")
STORED = {name: source for name, (derivation, source) in _DERIVED.items() if derivation == "stored"}
# dump's derivations of a full line file's columns that FullTable makes.
DERIVATIONS_DECODED = frozenset({"record_number", "species_name", "stored"})


def chosen_columns(columns):
    """dump's columns of a full line file, in its order; only those named in ``columns`` when
    it is given (KeyError for a name that is none of them)."""
    names = column_names("full")
    if columns is None:
        return names
    if isinstance(columns, str):
        columns = [columns]
    unknown = [c for c in columns if c not in names]
    if unknown:
        raise KeyError(f"no such column of a full line file: {', '.join(map(str, unknown))}")
    return [c for c in names if c in columns]


def _array_type(name):
    """The type of column ``name`` in a structured array."""
    if name == RECORD:
        return np.dtype(np.int64)
    if name == SPECIES:
        return _text.SPECIES_NAMES.dtype
    return FULL_DTYPE.fields[STORED[name]][0]


class FullTable:
    """A table of ``length`` rows of the columns ``names`` (dump's, in its order), with a first
    column ``run`` (int32) when ``with_run``; filled by fill() in file order, then result()."""

    def __init__(self, length, names, as_frame, with_run=False):
        self.length, self.names, self.as_frame = length, names, as_frame
        self.filled = 0
        self.wide = False  # an ISPX outside the species table was met
        self.parts = []  # (run, rows, records of its file) filled from each file, for a campaign's index
        species = SPECIES in names
        self.stored = [n for n in names if n in STORED]
        if as_frame:
            pandas()  # before any work
            kinds = [(n, np.int32 if n in TEXTS else _array_type(n)) for n in self.stored]
            self.columns = {n: np.empty(length, k) for n, k in kinds}
            self.record = np.empty(length, np.int64)
            self.run = np.empty(length, np.int32) if with_run else None
            self.coders = {n: _text.TextCodes() for n in TEXTS if n in self.columns}
        else:
            fields = ([("run", np.int32)] if with_run else []) + [(n, _array_type(n)) for n in names]
            self.table = _empty(length, fields)
            self.columns = {n: self.table[n] for n in self.stored}
            self.record = self.table[RECORD] if RECORD in names else None
            self.run = self.table["run"] if with_run else None
            self.coders = {}
        # The ISPX of every row, for the species: a frame's Categorical, and the names of a
        # column widened at the end.
        self.ispx = None
        if species:
            self.ispx = (self.columns[SPECIES_SOURCE] if SPECIES_SOURCE in self.columns
                         else np.empty(length, FULL_DTYPE.fields[SPECIES_SOURCE][0]))

    def fill(self, file, count, run=None, keep=None):
        """Appends the first ``count`` records of ``file`` (a RecordFile), read in blocks: in
        spans of the file on threads of their own for an array (each span's rows are its
        own), in file order for a frame (its text codes are given in order of appearance).
        ``keep``: a boolean array of ``count``, the records appended (None: all of them)."""
        start = self.filled
        kept = count if keep is None else int(np.count_nonzero(keep))
        if start + kept > self.length:
            raise ValueError("more rows than the table holds")
        spans = [(0, count)] if self.coders else _framing.spans(count)

        def fill_span(span):
            first, n = span
            row = start + (first if keep is None else int(np.count_nonzero(keep[:first])))
            return self._fill_span(file, row, first, n, run, keep)
        if len(spans) == 1:
            wide = fill_span(spans[0])
        else:
            with concurrent.futures.ThreadPoolExecutor(len(spans)) as pool:
                wide = any(list(pool.map(fill_span, spans)))
        self.wide = self.wide or wide
        self.filled = start + kept
        self.parts.append((run, kept, count))

    def _fill_span(self, file, row, first_record, count, run, keep):
        """Fills the rows of records first_record.. (count of them) of ``file`` that ``keep``
        keeps (all when None), from row ``row`` on. True when an ISPX outside the species table
        was met."""
        record_bytes = FULL_DTYPE.itemsize
        wide = False
        for first, block in file.blocks(record_bytes, count, first_record):
            n = len(block) // record_bytes
            numbers = np.arange(first + 1, first + n + 1)
            if keep is not None and not keep[first:first + n].all():
                chosen = keep[first:first + n]
                block = block.reshape(n, record_bytes)[chosen].reshape(-1)
                numbers, n = numbers[chosen], int(np.count_nonzero(chosen))
            records = block.view(FULL_DTYPE)
            rows = slice(row, row + n)
            row += n
            if self.record is not None:
                self.record[rows] = numbers
            if self.run is not None:
                self.run[rows] = run
            for name, target in self.columns.items():
                coder = self.coders.get(name)
                if coder is None:
                    target[rows] = records[STORED[name]]
                else:
                    kind, offset = FULL_DTYPE.fields[STORED[name]][:2]
                    coder.add(_text.rows_of(block, n, record_bytes, offset, kind.itemsize), target[rows])
            if self.ispx is not None and SPECIES_SOURCE not in self.columns:
                self.ispx[rows] = records[SPECIES_SOURCE]
            if self.ispx is not None and not self.as_frame and not (self.wide or wide):
                # While the block is at hand; an ISPX beyond the table widens the column at the end.
                names, outside = _text.species_of(self.ispx[rows])
                self.table[SPECIES][rows] = names
                wide = bool(outside.any())
        return wide

    def result(self):
        """The filled table: a structured array, or a DataFrame."""
        if self.as_frame:
            return self._frame()
        table = self.table
        if not self.wide:
            return table
        table = _widened(table, SPECIES, _text.WIDEST_SPECIES)
        step = 1 << 16  # so that no temporary grows with the table
        for at in range(0, self.length, step):
            table[SPECIES][at:at + step] = _text.names_wide(self.ispx[at:at + step])
        return table

    def _frame(self):
        pd = pandas()
        data = {}
        for name in self.names:
            if name == RECORD:
                continue
            if name == SPECIES:
                codes, categories = _text.species_categorical(self.ispx)
            elif name in self.coders:
                codes, categories = self.columns[name], self.coders[name].texts
            else:
                data[name] = self.columns[name]
                continue
            data[name] = pd.Categorical.from_codes(codes, categories=categories)
        if self.run is None:
            index = pd.Index(self.record, name=RECORD)
        else:
            # Built from codes, each run filled once: no pass over the rows to find the levels.
            runs = np.array([run for run, _, _ in self.parts], np.int32)
            run_codes = np.repeat(np.arange(len(runs)), [rows for _, rows, _ in self.parts])
            most = max((records for _, _, records in self.parts), default=0)
            index = pd.MultiIndex(levels=[runs, np.arange(1, most + 1, dtype=np.int64)],
                                  codes=[run_codes, self.record - 1], names=["run", RECORD],
                                  verify_integrity=False)
        return pd.DataFrame(data, index=index, copy=False)


def _widened(table, name, kind):
    """A copy of the structured array ``table`` with field ``name`` of type ``kind``."""
    fields = [(n, kind if n == name else table.dtype[n]) for n in table.dtype.names]
    wider = _empty(len(table), fields)
    for n in table.dtype.names:
        if n != name:
            wider[n] = table[n]
    return wider


def _empty(length, fields):
    """An unfilled structured array of ``length`` elements of ``fields``. Allocated as bytes:
    numpy would zero a new array with a str field first (a pass over memory that is about to be
    written whole), which on the project's machine doubled the cost of the table's memory."""
    dtype = np.dtype(fields)
    return np.empty(length * dtype.itemsize, np.uint8).view(dtype)
