"""Where a run's lines came from: the sources file pack writes beside a packed list
(LIST.sources, docs/sources.md), read as linex-util sources reads it.

The file is bound to the list by the SHA-256 of each block of its records: only the blocks of the
records described are read and hashed, and a list changed after packing raises SourcesError."""

import hashlib
import math
import os
import struct

import numpy as np

from . import _layout
from ._lines import FULL_DTYPE

MAGIC = b"LXSOURCE"
VERSION = 1
HEADER_BYTES = 72
RECORD_BYTES = 16
NO_CITATIONS = None


class SourcesError(ValueError):
    """A list without a sources file, one that does not describe the list, or line files whose
    lines the list did not give: the message says which, as linex-util sources says it."""


def sources_path(list_path):
    """The sources file of the packed list ``list_path``: beside the file it names, links
    followed."""
    return os.path.realpath(list_path) + ".sources"


class _Fields:
    def __init__(self, path, data):
        self.path, self.data, self.at = path, data, 0

    def take(self, n):
        if n > len(self.data) - self.at:
            self.damaged()
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def text(self):
        return self.take(self.u32()).decode("utf-8", "surrogateescape")

    def damaged(self):
        raise SourcesError(f"{self.path}: damaged (not as pack writes a sources file)")


class SourcesFile:
    """A sources file: ``quantities`` (names), ``inputs`` (dicts: path, size, sha256 or None,
    kind, conventions, scaling), ``references`` (dicts: input, number, code, text), ``sets``
    (tuples of (quantity, reference)), ``record_count`` and ``blocks`` (the list's record count
    and its blocks' digests); records(first, count) reads the sources of some records."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, "rb") as f:
                self._parse(path, f)
        except (struct.error, IndexError, KeyError, UnicodeDecodeError, ValueError) as e:
            if isinstance(e, SourcesError):
                raise
            raise SourcesError(f"{path}: damaged (not as pack writes a sources file)") from None

    def _parse(self, path, f):
        """Reads the header, the blocks' digests, the tables and the index: not the records'
        sources, which records() reads block by block."""
        size = os.fstat(f.fileno()).st_size
        header = f.read(HEADER_BYTES)
        if len(header) < HEADER_BYTES or header[:8] != MAGIC:
            raise SourcesError(f"{path}: not a sources file")
        version, block_records, records, list_bytes, tables_at, index_at, file_bytes, blocks = struct.unpack_from(
            "<IIQQQQQQ", header, 8)
        if version != VERSION:
            raise SourcesError(f"{path}: a sources file of another version ({version})")
        if file_bytes != size:
            raise SourcesError(f"{path}: cut short or grown ({size} bytes, not {file_bytes})")
        if not HEADER_BYTES + 32 * blocks == tables_at <= index_at <= size - 8 * (blocks + 1):
            raise SourcesError(f"{path}: damaged (not as pack writes a sources file)")
        self.block_records, self.record_count, self.list_bytes = block_records, records, list_bytes
        front = header + f.read(index_at + 8 * (blocks + 1) - HEADER_BYTES)
        self.blocks = [front[HEADER_BYTES + 32 * b:HEADER_BYTES + 32 * (b + 1)] for b in range(blocks)]
        fields = _Fields(path, front[tables_at:index_at])
        self.quantities = [fields.text() for _ in range(fields.u32())]
        self.inputs = []
        for _ in range(fields.u32()):
            path_given, size_given, has_digest, digest = fields.text(), fields.u64(), fields.u8(), fields.take(32)
            kind, conventions, scaling = fields.text(), fields.text(), fields.u8()
            self.inputs.append({"path": path_given, "size": size_given, "sha256": digest.hex() if has_digest else None,
                                "kind": kind, "conventions": conventions,
                                "scaling": {0: None, 1: True, 2: False}[scaling]})
        self.references = []
        for _ in range(fields.u32()):
            self.references.append({"input": fields.u32(), "number": fields.u32(), "code": fields.text(),
                                    "text": fields.text()})
        self.sets = []
        for _ in range(fields.u32()):
            self.sets.append(tuple((fields.u8(), fields.u32()) for _ in range(fields.u32())))
        self._offsets = struct.unpack_from(f"<{blocks + 1}Q", front, index_at)

    def records(self, first, count):
        """(input, line, set) of records first .. first + count - 1 (from 0); set is None for a
        line that cites no reference."""
        out = []
        end = min(first + count, self.record_count)
        try:
            with open(self.path, "rb") as f:
                for b in range(first // self.block_records, (end + self.block_records - 1) // self.block_records):
                    f.seek(self._offsets[b])
                    data = f.read(self._offsets[b + 1] - self._offsets[b])
                    at, line = 0, 0
                    for r in range(b * self.block_records, min((b + 1) * self.block_records, end)):
                        values = []
                        for _ in range(3):
                            value, shift = 0, 0
                            while True:
                                byte = data[at]
                                at += 1
                                value |= (byte & 0x7F) << shift
                                shift += 7
                                if not byte & 0x80:
                                    break
                            values.append(value)
                        line += (values[1] >> 1) ^ -(values[1] & 1)
                        if r >= first:
                            out.append((values[0], line, None if values[2] == 0 else values[2] - 1))
        except IndexError:
            raise SourcesError(f"{self.path}: damaged (not as pack writes a sources file)") from None
        return out

    def binding_problem(self, list_path, first, count):
        """Whether the list at ``list_path`` is the one described, in the blocks that records
        first .. first + count - 1 touch: the problem in words, or None."""
        size = os.path.getsize(list_path)
        if size != self.list_bytes:
            return (f"the list holds {size} bytes, the list the sources describe {self.list_bytes} "
                    f"({self.record_count} records)")
        if self.record_count == 0:
            return None
        low = min(first, self.record_count - 1)
        high = low if count == 0 else min(self.record_count - 1, first + count - 1)
        with open(list_path, "rb") as f:
            for b in range(low // self.block_records, high // self.block_records + 1):
                at = b * self.block_records
                n = min(self.block_records, self.record_count - at)
                f.seek(at * RECORD_BYTES)
                if hashlib.sha256(f.read(n * RECORD_BYTES)).digest() != self.blocks[b]:
                    return (f"records {at + 1} to {at + n} are not those the sources describe (the list was "
                            "changed or replaced after packing)")
        return None


def open_sources(list_path, first, count):
    """The sources file of ``list_path``, which must describe records first .. first + count - 1."""
    path = sources_path(list_path)
    if not os.path.exists(path):
        raise SourcesError(f"{list_path} has no sources file ({path}): nothing records where its lines came "
                           "from; pack the list again with 'linex-util pack', which writes it")
    sources = SourcesFile(path)
    problem = sources.binding_problem(list_path, first, count)
    if problem is not None:
        raise SourcesError(f"{path} does not describe {list_path}: {problem}; pack the list again to make its "
                           "sources")
    return sources


def _to_int32(x):
    return int(x) if -2147483649.0 < x < 2147483648.0 else -2147483648


def _iwl_of_record(f, k):
    f.seek((k - 1) * RECORD_BYTES)
    return int.from_bytes(f.read(4), "little", signed=True)


def run_selection(header, list_path):
    """(list record from 0, ISPX, vacuum nm) of the lines a run with ``header`` selects in the
    list, in the order it writes them: linex's search for the window's first record, then the
    records marked for conversion up to the last one within the window."""
    wlbeg, wlend = float(header["WLBEG"]), float(header["WLEND"])
    log_or_nan = lambda v: math.log(v) if v > 0 else (-math.inf if v == 0 else math.nan)  # noqa: E731
    iwllo = _to_int32(log_or_nan(wlbeg - 1.0) / _layout.WLSTEP + 0.5)
    iwlhi = _to_int32(log_or_nan(wlend + 1.0) / _layout.WLSTEP + 0.5)
    nrecs = os.path.getsize(list_path) // RECORD_BYTES
    if nrecs == 0 or nrecs > 2147483647:
        return []
    isptab = _layout.ISPTAB_BY_ROW
    out = []
    with open(list_path, "rb") as f:
        iwl1 = _iwl_of_record(f, 1)
        if iwlhi < iwl1 or _iwl_of_record(f, nrecs) < iwllo:
            return []
        first = 1
        if iwl1 < iwllo:
            lo, hi = 1, nrecs
            while True:
                mid = lo + (hi - lo) // 2
                if _iwl_of_record(f, mid) < iwllo:
                    lo = mid
                    if hi - mid <= 1:
                        break
                else:
                    hi = mid
                    if mid - lo <= 1:
                        break
            first = mid
        f.seek((first - 1) * RECORD_BYTES)
        k = first
        while k <= nrecs:
            block = np.frombuffer(f.read(min(8192, nrecs - k + 1) * RECORD_BYTES), dtype=np.uint8)
            records = block.reshape(-1, RECORD_BYTES)
            iwl = records[:, 0:4].copy().view("<i4").ravel()
            ispc = records[:, 4:6].copy().view("<i2").ravel()
            for i in range(len(iwl)):
                if iwl[i] > iwlhi:
                    return out
                row = abs(int(ispc[i])) // 10
                ispx = isptab[row] if ispc[i] <= 0 and 1 <= row < len(isptab) else 0
                if ispx:
                    out.append((k - 1 + i, ispx, math.exp(float(iwl[i]) * _layout.WLSTEP)))
            k += len(iwl)
    return out


def place_lines(header, list_path, full):
    """The sources of the records of the full line file (``full``, its structured array) placed
    on the run's selection: (sources file, [(record, source)], (first, last) unplaced or None)."""
    selected = run_selection(header, list_path)
    written = len(full)
    offset = written - len(selected) if written >= len(selected) else 0
    begin = selected[0][0] if selected else 0
    end = selected[-1][0] + 1 if selected else 0
    sources = open_sources(list_path, begin, end - begin)
    placed = []
    for k in range(offset, written):
        record, ispx, vacuum_nm = selected[k - offset]
        if int(full["ispx"][k]) != ispx or not abs(float(full["wlvacd_nm"][k]) - vacuum_nm) <= 1e-7 * vacuum_nm:
            raise SourcesError(f"the full line file does not hold the lines of {list_path} in the run's window: "
                               f"record {k + 1} is not the line the run selects there, list record {record + 1}")
        placed.append((k + 1, record))
    records = sources.records(begin, end - begin) if placed else []
    lines = [(k, records[r - begin]) for k, r in placed]
    return sources, lines, (1, offset) if offset else None


def reference_rows(sources, lines):
    """The rows of ``linex-util sources --csv``: (reference, text, lines, quantities), in the
    order of first citation."""
    rows, index = [], {}
    for _, (_, _, cited) in lines:
        if cited is None:
            continue
        seen = []
        for quantity, reference in sources.sets[cited]:
            ref = sources.references[reference]
            key = (ref["code"], ref["text"])
            if key not in index:
                index[key] = len(rows)
                rows.append([ref["code"], ref["text"], 0, set()])
            rows[index[key]][3].add(quantity)
            if index[key] not in seen:
                seen.append(index[key])
        for r in seen:
            rows[r][2] += 1
    return [(code, text, count, " ".join(sources.quantities[q] for q in sorted(qs))) for code, text, count, qs in rows]


def line_columns(sources, lines, length):
    """The columns dump --sources adds, for ``length`` records: input, input_line and
    QUANTITY_ref, as lists (None where a record is not placed)."""
    columns = {"input": [None] * length, "input_line": [None] * length}
    for q in sources.quantities:
        columns[q + "_ref"] = [""] * length
    for record, (input_index, line, cited) in lines:
        columns["input"][record - 1] = sources.inputs[input_index]["path"]
        columns["input_line"][record - 1] = line
        if cited is not None:
            for quantity, reference in sources.sets[cited]:
                columns[sources.quantities[quantity] + "_ref"][record - 1] = sources.references[reference]["code"]
    return columns


__all__ = ["SourcesError", "SourcesFile", "FULL_DTYPE", "place_lines", "reference_rows", "line_columns"]
