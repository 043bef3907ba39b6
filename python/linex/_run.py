"""A run directory: its header, its two line files as record arrays, and their check."""

import concurrent.futures
import contextlib
import os
import types
import warnings

import numpy as np

from . import _framing, _layout, _names, _repeats, _sources
from ._errors import DamagedRunError, RepeatedLinesWarning
from ._files import RunChangedError, RunInProgressError, identity, writer_holds
from ._framing import RecordFile, fault_at, first_misframed, record_dtype
from ._header import read_header
from ._line_list import read_line_list
from ._lines import FULL_DTYPE, STORED, FullTable, chosen_columns
from ._units import as_qtable
from ._numbers import shortest

COMPACT_PAYLOAD = _layout.COMPACT_PAYLOAD_BYTES
FULL_PAYLOAD = _layout.FULL_PAYLOAD_BYTES
COMPACT_DTYPE = record_dtype(_layout.COMPACT_FIELDS, COMPACT_PAYLOAD)


# Reads of a run that other processes changed meanwhile, before open_run gives up.
READ_ATTEMPTS = 3
# The header file's bytes compared before and after a read (beside its identity, whose times
# may not move for a rewrite within the same clock tick): its length word and a header's
# written form.
HEADER_SNAPSHOT_BYTES = _layout.HEADER_WRITTEN_BYTES + 2 * _framing.WORD
# The run's files that linex writes, in the order they are opened.
WRITTEN = ("header", "compact", "full")


def open_run(path=".", *, line_list=None, compact=None, full=None, header=None, validate=True, lock=True):
    """Opens the run directory ``path`` (a str, bytes or any os.PathLike) and returns its Run.

    The files are those linex uses when it runs in ``path``: fort.11, fort.12, fort.14 and
    fort.93, or what FORT11, FORT12, FORT14 and FORT93 name (blanks around the value dropped,
    a leading ``~/`` from HOME, a relative name taken in ``path``). ``line_list``, ``compact``,
    ``full`` and ``header`` name a file in place of both, by the same rules.

    The Run takes no lock and keeps no file open: linex, repair and init --force go on while
    it is open. It reads the header and the line files as one state: their identities, sizes
    and times and the header's bytes are the same before and after the read, or it reads again
    (RunChangedError after READ_ATTEMPTS reads that others changed). With ``lock`` (the
    default) it raises RunInProgressError while a run or a repair holds the run lock on one of
    fort.12, fort.14 and fort.93 (it asks, and takes nothing); ``lock=False`` reads the files
    as they are, mid-run.

    With ``validate`` (the default) both line files are read through and checked as
    ``linex-util check`` checks them: every record's length words, the counts of the two files
    against each other and against the header's NLINES, and that record k of one and of the
    other describe the same line (ISPX and ENLO). What fails raises DamagedRunError. Lines of
    fort.14 that repeat lines an earlier run wrote into it (a list run twice) give a
    RepeatedLinesWarning in check's words. ``validate=False`` skips that, for a caller who has just run check; the arrays then hold
    every record that fits in each file.
    """
    directory = _names.path_text(path)
    names = {
        "line_list": _names.unit_file_name(_names.LINE_LIST, directory, line_list),
        "compact": _names.unit_file_name(_names.COMPACT, directory, compact),
        "full": _names.unit_file_name(_names.FULL, directory, full),
        "header": _names.unit_file_name(_names.HEADER, directory, header),
    }
    return Run(directory, names, validate, lock)


class Run:
    """One run directory's files as they were when it was read: open until close().

    ``header``: the run header's fields (a read-only mapping, as dump --kind header shows them).
    ``compact``, ``full``: the two line files as read-only structured arrays, one element per
    record, fields named as the columns of dump --csv; each is read whole into memory when it is
    first used (``lines()`` is the lighter way to columns of the full file).
    ``files``: the four file names.

    Every later read opens the files afresh and raises RunChangedError, naming the file, when
    one of them is no longer as it was read (or changes during the read); ``reload()`` reads
    the run again. No descriptor stays open between reads, and a forked child closes those of
    a read in progress.

    ``with linex.open_run(d) as run:`` closes it at the end of the block; so does close().
    """

    def __init__(self, directory, names, validate, lock=True):
        self.directory = directory
        self.files = types.MappingProxyType(names)
        self._validate, self._lock = validate, lock
        self._closed = True
        self._load()

    def reload(self):
        """Reads the run again, as open_run read it: its header, counts and checks anew (the
        arrays and tables handed out before stay as they were). The Run is open afterwards."""
        self._load()

    def _load(self):
        changed = None
        for _ in range(READ_ATTEMPTS):
            with _Files(self.files) as files:
                if self._lock:
                    for kind in WRITTEN:
                        if writer_holds(files[kind].fd):
                            raise RunInProgressError(files[kind].path)
                before = None  # the header's bytes, once read
                try:
                    before = _header_bytes(files["header"])
                    header, counts = self._read_state(files)
                except DamagedRunError:
                    changed = files.changed(before)
                    if changed is None:
                        raise
                    continue
                changed = files.changed(before)
                if changed is None:
                    self.header, self._counts, self._arrays = header, counts, {}
                    self._snapshot = files.identities()
                    self._header_snapshot = before
                    self._closed = False
                    if self._repeated is not None:
                        # At the caller of open_run (or reload): _load, __init__, open_run.
                        warnings.warn(self._repeated, RepeatedLinesWarning, stacklevel=4)
                    return
        raise RunChangedError(changed or self.files["header"],
                              f"changed while the run was read, {READ_ATTEMPTS} times over: a run, a repair "
                              "or an init is working on it")

    def _read_state(self, files):
        self._repeated = None  # check's finding on repeated lines, when there is one
        header = read_header(files["header"])
        nc = files["compact"].size // COMPACT_DTYPE.itemsize
        nf = files["full"].size // FULL_DTYPE.itemsize
        if self._validate:
            nc, nf = self._check(files, header, nc, nf)
        return header, {"compact": nc, "full": nf}

    @contextlib.contextmanager
    def _reading(self):
        """The run's files, open for one read as they were when the Run read them:
        RunChangedError when one has changed since, or changes before the read ends."""
        self._require_open()
        with _Files(self.files) as files:
            for kind in ("compact", "full", "header"):
                if files[kind].identity != self._snapshot[kind]:
                    raise RunChangedError(files[kind].path, CHANGED_SINCE)
            if _header_bytes(files["header"]) != self._header_snapshot:
                raise RunChangedError(files["header"].path, CHANGED_SINCE)
            try:
                yield files
            except DamagedRunError:
                if (changed := files.changed(self._header_snapshot)) is not None:
                    raise RunChangedError(changed, CHANGED_DURING) from None
                raise
            if (changed := files.changed(self._header_snapshot)) is not None:
                raise RunChangedError(changed, CHANGED_DURING)

    def close(self):
        """Ends the Run's reads. The arrays and tables already handed out stay valid: they are
        the package's own copies. (The Run holds no file open between reads.)"""
        self._closed = True

    @property
    def closed(self):
        return self._closed

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _require_open(self):
        if self.closed:
            raise ValueError(f"the run {self.directory!r} is closed")

    @property
    def compact(self):
        return self._array("compact", COMPACT_DTYPE)

    @property
    def full(self):
        return self._array("full", FULL_DTYPE)

    def _array(self, kind, dtype):
        if kind not in self._arrays:
            with self._reading() as files:
                array = files[kind].array(dtype, self._counts[kind])
            self._arrays[kind] = array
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

    def sources(self, as_frame=False):
        """Where the run's lines came from, as ``linex-util sources --csv`` gives it: a row per
        reference the lines cite, (reference, text, lines, quantities), in the order of first
        citation; a pandas DataFrame with those columns with ``as_frame=True``. Raises
        SourcesError when the list has no sources file or one that does not describe it, when
        the line files hold lines the list did not give in the run's window, or records before
        the run's own lines that cannot be placed (docs/sources.md)."""
        sources, lines = self._placed_sources(strict=True)
        rows = _sources.reference_rows(sources, lines)
        if as_frame:
            import pandas as pd

            return pd.DataFrame(rows, columns=["reference", "text", "lines", "quantities"])
        return rows

    def _placed_sources(self, strict):
        sources, lines, unplaced = _sources.place_lines(self.header, self.files["line_list"], self.full)
        if strict and unplaced is not None:
            raise _sources.SourcesError(
                f"records {unplaced[0]} to {unplaced[1]} of the full line file cannot be placed: they come before "
                "the run's own lines (NLINES above 0 before the run, or another list run into the same files), "
                "and are not in these sources")
        return sources, lines

    def lines(self, columns=None, as_frame=False, as_table=False, sources=False):
        """The full line file decoded: the columns of ``linex-util dump --kind full --csv``
        (or those named in ``columns``), with its names and values, as a structured array, a
        pandas DataFrame with ``as_frame=True``, or an astropy QTable with ``as_table=True``.

        In the array the stored texts ``text64`` and ``tag`` are their bytes (escaped_text
        writes them as dump does) and ``species`` is str. The DataFrame is indexed by
        ``record``, and holds ``text64``, ``tag`` and ``species`` as Categoricals of str, as
        dump writes them. The QTable's columns carry their units and descriptions (COLUMNS),
        the texts and the species as str.

        With ``sources=True`` the columns ``dump --kind full --sources`` adds follow: ``input``,
        ``input_line`` (-1 and "" for a record before the run's own lines) and ``QUANTITY_ref``,
        the code cited for each quantity (docs/sources.md); SourcesError as for sources().

        The file is read in blocks straight into the table."""
        self._require_open()
        n = self._counts["full"]
        table = FullTable(n, chosen_columns(columns), as_frame and not as_table)
        self._fill(table)
        result = as_qtable(table.result(), "full") if as_table else table.result()
        if not sources:
            return result
        # The columns of dump --kind full --sources: each record's input, its line there and the
        # code cited for each quantity (empty for records before the run's own lines).
        found, lines = self._placed_sources(strict=False)
        added = _sources.line_columns(found, lines, n)
        added["input"] = ["" if v is None else v for v in added["input"]]
        added["input_line"] = [-1 if v is None else v for v in added["input_line"]]
        if as_frame or as_table:
            for name, values in added.items():
                result[name] = values
            return result
        dtype = [(name, result.dtype.fields[name][0]) for name in result.dtype.names]
        dtype += [(name, np.int64 if name == "input_line" else object) for name in added]
        out = np.empty(len(result), dtype=dtype)
        for name in result.dtype.names:
            out[name] = result[name]
        for name, values in added.items():
            out[name] = values
        return out

    def _fill(self, table, run=None, keep=None):
        """Appends the lines of the full line file to ``table`` (a FullTable): every line, or
        those ``keep`` (a boolean array, one element per line) keeps."""
        with self._reading() as files:
            table.fill(files["full"], self._counts["full"], run, keep)

    def _in_window(self, column, low, high, with_high):
        """Whether each line's ``column`` (a wavelength, nm) lies in low..high: high itself too
        when ``with_high``. A boolean array, one element per line of the full line file."""
        n = self._counts["full"]
        keep = np.empty(n, np.bool_)
        field = STORED[column]
        with self._reading() as files:
            for first, block in files["full"].blocks(FULL_DTYPE.itemsize, n):
                wl = block.view(FULL_DTYPE)[field]
                keep[first:first + len(wl)] = (wl >= low) & ((wl <= high) if with_high else (wl < high))
        return keep

    def line_list(self, as_frame=False, validate=True, window=None, as_table=False):
        """The run's packed line list decoded: see read_line_list."""
        return read_line_list(self.files["line_list"], as_frame=as_frame, validate=validate, window=window,
                              as_table=as_table)

    def _check(self, files, header, nc, nf):
        """Reads both line files through, block by block and side by side (in spans on threads
        of their own, _check_span), and raises DamagedRunError with check's findings, in check's
        order. Returns the numbers of whole, correctly framed records of each."""
        compact_file, full_file = files["compact"], files["full"]
        spans = _framing.spans(max(nc, nf))
        if len(spans) == 1:
            found = [_check_span(compact_file, full_file, nc, nf, *spans[0])]
        else:
            with concurrent.futures.ThreadPoolExecutor(len(spans)) as pool:
                found = list(pool.map(lambda span: _check_span(compact_file, full_file, nc, nf, *span), spans))
        # Each file's first misframed record; pairs are those before either file's, as a pass over
        # the whole files in order counts them, so a span past that point counts for nothing.
        good_c = min((span.bad_c for span in found if span.bad_c is not None), default=None)
        good_f = min((span.bad_f for span in found if span.bad_f is not None), default=None)
        pairs = min(nc if good_c is None else good_c, nf if good_f is None else good_f)
        counted = [span for span in found if span.first < pairs]
        disagreeing = sum(span.disagreeing for span in counted)
        first_mismatch = min((span.first_mismatch for span in counted if span.first_mismatch is not None),
                             default=None)
        nc = nc if good_c is None else good_c
        nf = nf if good_f is None else good_f
        faults = [fault for fault in (fault_at(compact_file, nc, COMPACT_PAYLOAD),
                                      fault_at(full_file, nf, FULL_PAYLOAD)) if fault is not None]
        problems = [fault[:4] for fault in faults]
        # Counts and pairs compare only between two line files, as check compares them.
        line_files = all(torn for *_, torn in faults)
        if line_files:
            problems += self._count_problems(files, header["NLINES"], nc, nf)
        if first_mismatch is not None and line_files:
            k = first_mismatch
            c, f = _record(compact_file, COMPACT_DTYPE, k), _record(full_file, FULL_DTYPE, k)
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
        self._find_repeats(full_file, header["NLINES"], nf, found)
        return nc, nf

    def _find_repeats(self, full_file, nlines, nf, found):
        """check's finding on records of the full file, among those NLINES counts (all when it
        is negative), that repeat a line of an earlier run, into self._repeated. Searched for
        only when a later run's lines start somewhere: where the wavelength falls back."""
        counted = min(nlines, nf) if nlines >= 0 else nf
        fall, last = None, None
        for span in found:  # in file order
            if span.first_wl is not None and last is not None and span.first_wl < last and fall is None:
                fall = span.first_wl_record
            if span.fall is not None and fall is None:
                fall = span.fall
            last = span.last_wl if span.last_wl is not None else last
        if fall is None or fall >= counted:
            return
        fields = {name: np.empty(counted, FULL_DTYPE[name]) for name in ("wlvacd_nm", "enlo_cm1", "ispx")}
        for first, block in full_file.blocks(FULL_DTYPE.itemsize, counted):
            records = block.view(FULL_DTYPE)
            for name, column in fields.items():
                column[first:first + len(records)] = records[name]
        repeats = _repeats.find(fields["wlvacd_nm"], fields["enlo_cm1"], fields["ispx"])
        if repeats.count:
            self._repeated = _repeats.repeats_text(repeats, self.files["full"])

    def _count_problems(self, files, nlines, nc, nf):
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
        if nlines < 0:
            found.append((f"{header}: NLINES {nlines} is negative: it counts no lines of the line files", header))
        # linex's rule, from the files' sizes: a negative NLINES counts no record.
        counted = max(nlines, 0)
        past_c = files["compact"].size // COMPACT_DTYPE.itemsize > counted
        past_f = files["full"].size // FULL_DTYPE.itemsize > counted
        counts = f"{cp} holds {nc} whole records, {fp} {nf}, the header's NLINES counts {counted}"
        if past_c or past_f:
            found.append((f"records past NLINES: {counts}: a failed, stopped or killed run wrote lines that the "
                          "header does not count, and linex refuses to run on them (error 32)", cp if past_c else fp))
        if nc < counted or nf < counted:
            found.append((f"records missing: {counts}: lines that the header counts are gone",
                          cp if nc < counted else fp))
        return [(text, path, None, None) for text, path in found]



class _SpanFindings:
    """What _check_span found in records first.. of the two line files."""

    def __init__(self, first):
        self.first = first
        self.bad_c = self.bad_f = None  # the first misframed record of each, from 0
        self.disagreeing = 0  # pairs of whole records before either that disagree
        self.first_mismatch = None  # the first of them, from 1
        # The full file's positive, finite WLVACDs: where one first falls below the one before it
        # (a record, from 0), and the first (with its record) and last of them.
        self.fall = self.first_wl = self.first_wl_record = self.last_wl = None


def _check_span(compact_file, full_file, nc, nf, first, count):
    """Reads records first..first+count-1 of both line files (``nc`` and ``nf`` whole records
    in all), block by block and side by side: their framing, and whether the pairs before the
    span's first misframed record of either file describe the same line (ISPX and ENLO)."""
    found = _SpanFindings(first)
    end = first + count
    compact_blocks = compact_file.blocks(COMPACT_DTYPE.itemsize, max(0, min(nc, end) - first), first)
    full_blocks = full_file.blocks(FULL_DTYPE.itemsize, max(0, min(nf, end) - first), first)
    for start in range(first, end, _framing.CHUNK_RECORDS):
        c = next(compact_blocks)[1] if start < nc and found.bad_c is None else None
        f = next(full_blocks)[1] if start < nf and found.bad_f is None else None
        if c is not None and (i := first_misframed(c, COMPACT_PAYLOAD)) is not None:
            found.bad_c, c = start + i, c[:i * COMPACT_DTYPE.itemsize]
        if f is not None and (i := first_misframed(f, FULL_PAYLOAD)) is not None:
            found.bad_f, f = start + i, f[:i * FULL_DTYPE.itemsize]
        if f is not None:
            _note_falls(found, start, f.view(FULL_DTYPE)["wlvacd_nm"])
        if c is None or f is None:
            continue
        # Pairs of whole records, compared as raw 32-bit words, so NaNs compare by their bits.
        cr, fr = c.view(COMPACT_DTYPE), f.view(FULL_DTYPE)
        k = min(len(cr), len(fr))
        differ = cr["ispx"][:k] != fr["ispx"][:k]
        differ |= cr["enlo_cm1"][:k].view("<u4") != fr["enlo_cm1"][:k].view("<u4")
        if differ.any():
            found.disagreeing += int(np.count_nonzero(differ))
            if found.first_mismatch is None:
                found.first_mismatch = start + int(differ.argmax()) + 1
    return found


def _note_falls(found, start, wl):
    """Notes in ``found`` where the wavelengths ``wl`` of records start.. fall back."""
    fall, first, first_wl, last_wl = _repeats.falls(wl)
    if first is None:
        return
    if found.first_wl is None:
        found.first_wl, found.first_wl_record = first_wl, start + first
    elif first_wl < found.last_wl and found.fall is None:
        found.fall = start + first
    if fall is not None and found.fall is None:
        found.fall = start + fall
    found.last_wl = last_wl


def _record(file, dtype, k):
    """Record ``k`` (from 1) of ``file``."""
    return np.frombuffer(file.read((k - 1) * dtype.itemsize, dtype.itemsize), dtype)[0]


CHANGED_SINCE = "changed since the run was read (by another process): Run.reload() reads it again"
CHANGED_DURING = "changed while it was read (by another process): Run.reload() reads the run again"


def _header_bytes(file):
    return file.read(0, min(file.size, HEADER_SNAPSHOT_BYTES))


class _Files:
    """The files linex writes (header, compact, full), open for one read, closed at the end
    of a with block."""

    def __init__(self, names):
        self._files = {}
        try:
            for kind in WRITTEN:
                self._files[kind] = RecordFile(names[kind])
        except BaseException:
            self.close()
            raise

    def __getitem__(self, kind):
        return self._files[kind]

    def items(self):
        return self._files.items()

    def identities(self):
        return {kind: file.identity for kind, file in self._files.items()}

    def changed(self, header_bytes):
        """The first of the files that another process has written, cut or replaced since it
        was opened (its descriptor, or the file its name gives now, is not as it was then; the
        header's first bytes are not ``header_bytes``, None when they could not be read), or
        None."""
        for file in (self._files[kind] for kind in ("compact", "full", "header")):
            if identity(os.fstat(file.fd)) != file.identity:
                return file.path
            try:
                if identity(os.stat(file.path)) != file.identity:
                    return file.path
            except OSError:
                return file.path
        header = self._files["header"]
        return None if _header_bytes(header) == header_bytes else header.path

    def close(self):
        for file in self._files.values():
            file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
