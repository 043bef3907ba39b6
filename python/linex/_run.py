"""A run directory: its header, its two line files as record arrays, and their check."""

import os
import types

import numpy as np

from . import _framing, _layout, _names
from ._errors import DamagedRunError
from ._framing import RecordFile, fault_at, first_misframed, record_dtype
from ._header import read_header
from ._line_list import read_line_list
from ._lines import FULL_DTYPE, FullTable, chosen_columns
from ._numbers import shortest

COMPACT_PAYLOAD = _layout.COMPACT_PAYLOAD_BYTES
FULL_PAYLOAD = _layout.FULL_PAYLOAD_BYTES
COMPACT_DTYPE = record_dtype(_layout.COMPACT_FIELDS, COMPACT_PAYLOAD)


def open_run(path=".", *, line_list=None, compact=None, full=None, header=None, validate=True, lock=True):
    """Opens the run directory ``path`` and returns its Run.

    The files are those linex uses when it runs in ``path``: fort.11, fort.12, fort.14 and
    fort.93, or what FORT11, FORT12, FORT14 and FORT93 name (blanks around the value dropped,
    a leading ``~/`` from HOME, a relative name taken in ``path``). ``line_list``, ``compact``,
    ``full`` and ``header`` name a file in place of both, by the same rules.

    With ``lock`` (the default) the Run holds a shared lock on fort.12, fort.14 and fort.93
    until it is closed: linex and linex-util repair refuse to work on them meanwhile, as while
    another run holds them; RunInProgressError when one of them holds them now. ``lock=False``
    reads the files as they are.

    With ``validate`` (the default) both line files are read through and checked as
    ``linex-util check`` checks them: every record's length words, the counts of the two files
    against each other and against the header's NLINES, and that record k of one and of the
    other describe the same line (ISPX and ENLO). What fails raises DamagedRunError.
    ``validate=False`` skips that, for a caller who has just run check; the arrays then hold
    every record that fits in each file.
    """
    directory = os.fspath(path)
    names = {
        "line_list": _names.unit_file_name(_names.LINE_LIST, directory, line_list),
        "compact": _names.unit_file_name(_names.COMPACT, directory, compact),
        "full": _names.unit_file_name(_names.FULL, directory, full),
        "header": _names.unit_file_name(_names.HEADER, directory, header),
    }
    return Run(directory, names, validate, lock)


class Run:
    """One run directory's files, open (and locked) until close().

    ``header``: the run header's fields (a read-only mapping, as dump --kind header shows them).
    ``compact``, ``full``: the two line files as read-only structured arrays, one element per
    record, fields named as the columns of dump --csv; each is read whole into memory when it is
    first used (``lines()`` is the lighter way to columns of the full file).
    ``files``: the four file names.

    ``with linex.open_run(d) as run:`` closes it at the end of the block; so does close().
    """

    def __init__(self, directory, names, validate, lock=True):
        self.directory = directory
        self.files = types.MappingProxyType(names)
        self._opened = []
        try:
            header = self._open(names["header"], lock)
            self.header = read_header(header)
            self._compact_file = self._open(names["compact"], lock)
            self._full_file = self._open(names["full"], lock)
            nc = self._compact_file.size // COMPACT_DTYPE.itemsize
            nf = self._full_file.size // FULL_DTYPE.itemsize
            if validate:
                nc, nf = self._check(nc, nf)
        except BaseException:
            self.close()
            raise
        self._counts = {"compact": nc, "full": nf}
        self._arrays = {}

    def _open(self, path, lock):
        file = RecordFile(path, lock)
        self._opened.append(file)
        return file

    def close(self):
        """Closes the run's files, which drops its locks. The arrays and tables already handed
        out stay valid: they are the package's own copies."""
        for file in self._opened:
            file.close()
        self._opened = []

    @property
    def closed(self):
        return not self._opened

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        if getattr(self, "_opened", None):
            self.close()

    def _require_open(self):
        if self.closed:
            raise ValueError(f"the run {self.directory!r} is closed")

    @property
    def compact(self):
        return self._array("compact", self._compact_file, COMPACT_DTYPE)

    @property
    def full(self):
        return self._array("full", self._full_file, FULL_DTYPE)

    def _array(self, kind, file, dtype):
        if kind not in self._arrays:
            self._require_open()
            self._arrays[kind] = file.array(dtype, self._counts[kind])
        return self._arrays[kind]

    def __len__(self):
        """The number of lines: records of the full line file."""
        return self._counts["full"]

    def __repr__(self):
        h = self.header
        medium = "air" if h["IFVAC"] == 0 else "vacuum"
        state = ", closed" if self.closed else ""
        return (f"<linex run {self.directory!r}: {len(self)} lines, window {shortest(h['WLBEG'])}.."
                f"{shortest(h['WLEND'])} nm in {medium}{state}>")

    def lines(self, columns=None, as_frame=False):
        """The full line file decoded: the columns of ``linex-util dump --kind full --csv``
        (or those named in ``columns``), with its names and values, as a structured array, or
        a pandas DataFrame with ``as_frame=True``.

        In the array the stored texts ``text64`` and ``tag`` are their bytes (escaped_text
        writes them as dump does) and ``species`` is str. The DataFrame is indexed by
        ``record``, and holds ``text64``, ``tag`` and ``species`` as Categoricals of str, as
        dump writes them.

        The file is read in blocks straight into the table."""
        self._require_open()
        n = self._counts["full"]
        table = FullTable(n, chosen_columns(columns), as_frame)
        self._fill(table)
        return table.result()

    def _fill(self, table, run=None):
        """Appends every line of the full line file to ``table`` (a FullTable)."""
        self._require_open()
        table.fill(self._full_file, self._counts["full"], run)

    def line_list(self, as_frame=False, validate=True):
        """The run's packed line list decoded: see read_line_list."""
        return read_line_list(self.files["line_list"], as_frame=as_frame, validate=validate)

    def _check(self, nc, nf):
        """Reads both line files through, block by block and side by side, and raises
        DamagedRunError with check's findings, in check's order. Returns the numbers of whole,
        correctly framed records of each."""
        compact_blocks = self._compact_file.blocks(COMPACT_DTYPE.itemsize, nc)
        full_blocks = self._full_file.blocks(FULL_DTYPE.itemsize, nf)
        good_c = good_f = None  # records before the first misframed one, once it is found
        pairs = disagreeing = 0
        first_mismatch = None
        for start in range(0, max(nc, nf), _framing.CHUNK_RECORDS):
            c = next(compact_blocks)[1] if start < nc and good_c is None else None
            f = next(full_blocks)[1] if start < nf and good_f is None else None
            if c is not None and (i := first_misframed(c, COMPACT_PAYLOAD)) is not None:
                good_c, c = start + i, c[:i * COMPACT_DTYPE.itemsize]
            if f is not None and (i := first_misframed(f, FULL_PAYLOAD)) is not None:
                good_f, f = start + i, f[:i * FULL_DTYPE.itemsize]
            if c is None or f is None:
                continue
            # Pairs of whole records, compared as raw 32-bit words, so NaNs compare by their bits.
            cr, fr = c.view(COMPACT_DTYPE), f.view(FULL_DTYPE)
            k = min(len(cr), len(fr))
            differ = cr["ispx"][:k] != fr["ispx"][:k]
            differ |= cr["enlo_cm1"][:k].view("<u4") != fr["enlo_cm1"][:k].view("<u4")
            pairs += k
            if differ.any():
                disagreeing += int(np.count_nonzero(differ))
                if first_mismatch is None:
                    first_mismatch = start + int(differ.argmax()) + 1
        nc = nc if good_c is None else good_c
        nf = nf if good_f is None else good_f
        faults = [fault for fault in (fault_at(self._compact_file, nc, COMPACT_PAYLOAD),
                                      fault_at(self._full_file, nf, FULL_PAYLOAD)) if fault is not None]
        problems = [fault[:4] for fault in faults]
        # Counts and pairs compare only between two line files, as check compares them.
        line_files = all(torn for *_, torn in faults)
        if line_files:
            problems += self._count_problems(nc, nf)
        if first_mismatch is not None and line_files:
            k = first_mismatch
            c, f = _record(self._compact_file, COMPACT_DTYPE, k), _record(self._full_file, FULL_DTYPE, k)
            cp, fp = self.files["compact"], self.files["full"]
            problems.append((f"pairs: record {k} of {cp} (ISPX {c['ispx']}, ENLO {shortest(c['enlo_cm1'])} cm^-1) "
                             f"and of {fp} (ISPX {f['ispx']}, ENLO {shortest(f['enlo_cm1'])} cm^-1) describe "
                             f"different lines; {disagreeing} of {pairs} pairs disagree",
                             cp, k, (k - 1) * COMPACT_DTYPE.itemsize))
        if problems:
            _, path, record, offset = problems[0]
            lines = [text for text, _, _, _ in problems]
            lines.append(f"('linex-util check {self.directory}' says what to do)")
            raise DamagedRunError(lines, path, record, offset)
        return nc, nf

    def _count_problems(self, nc, nf):
        """check's findings on the numbers of whole records: of one file against the other,
        and against the header's NLINES, as (text, path, None, None)."""
        cp, fp, header = self.files["compact"], self.files["full"], self.files["header"]
        batch = _layout.KILLED_RUN_BATCH
        found = []
        if nc == nf + 1:
            found.append((f"{cp} holds one record more than {fp}: a failed run leaves this (its last line "
                          "reached only the compact file)", cp))
        elif nc > nf and nc - nf <= batch:
            found.append((f"{cp} holds {nc - nf} records more than {fp}: a run killed between its writes "
                          f"leaves the compact file up to a batch ({batch} records) ahead", cp))
        elif nc > nf:
            found.append((f"{cp} holds {nc - nf} records more than {fp}, more than a killed run leaves", cp))
        elif nf > nc:
            found.append((f"{fp} holds {nf - nc} records more than {cp}: no run of linex leaves this", fp))
        nlines = self.header["NLINES"]
        if nlines < 0:
            found.append((f"{header}: NLINES {nlines} is negative: it counts no lines of the line files", header))
        # linex's rule, from the files' sizes: a negative NLINES counts no record.
        counted = max(nlines, 0)
        past_c = self._compact_file.size // COMPACT_DTYPE.itemsize > counted
        past_f = self._full_file.size // FULL_DTYPE.itemsize > counted
        counts = f"{cp} holds {nc} whole records, {fp} {nf}, the header's NLINES counts {counted}"
        if past_c or past_f:
            found.append((f"records past NLINES: {counts}: a failed, stopped or killed run wrote lines that the "
                          "header does not count, and linex refuses to run on them (error 32)", cp if past_c else fp))
        if nc < counted or nf < counted:
            found.append((f"records missing: {counts}: lines that the header counts are gone",
                          cp if nc < counted else fp))
        return [(text, path, None, None) for text, path in found]



def _record(file, dtype, k):
    """Record ``k`` (from 1) of ``file``."""
    return np.frombuffer(file.read((k - 1) * dtype.itemsize, dtype.itemsize), dtype)[0]
