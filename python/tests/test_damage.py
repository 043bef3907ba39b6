"""Damaged run directories raise DamagedRunError with linex-util check's findings: the same
problems, in the same order, at the same record and byte."""

import re
import struct
import warnings

import numpy as np
import pytest

import linex
from conftest import REPO, run_program

COMPACT = 40  # bytes of a framed compact record
FULL = 232


def check_problems(util, directory):
    out = run_program([util, "check", str(directory)], check=False).stdout
    return [line[len("problem  "):] for line in out.splitlines() if line.startswith("problem  ")]


def patch(path, offset, data):
    raw = bytearray(path.read_bytes())
    raw[offset:offset + len(data)] = data
    path.write_bytes(bytes(raw))


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def head(path, count):
    return path.read_bytes()[:count]


def cut(path, size):
    with open(path, "r+b") as f:
        f.truncate(size)


def word(value):
    return struct.pack("<i", value)


# (name, damage to a copy of the sample run directory, 197 lines)
RUN_DAMAGE = [
    ("torn compact file", lambda d: append(d / "fort.12", head(d / "fort.12", 17))),
    ("torn full file", lambda d: append(d / "fort.14", head(d / "fort.14", 100))),
    ("length word cut short", lambda d: append(d / "fort.12", b"\x20\x00\x00")),
    ("trailing length word differs", lambda d: patch(d / "fort.12", 49 * COMPACT + 36, word(33))),
    ("payload of the wrong size", lambda d: patch(d / "fort.14", 9 * FULL, word(100))),
    ("negative length word", lambda d: patch(d / "fort.12", 2 * COMPACT, word(-32))),
    ("length word past the end", lambda d: patch(d / "fort.14", 196 * FULL, word(1000000))),
    ("compact file one record ahead", lambda d: append(d / "fort.12", head(d / "fort.12", COMPACT))),
    ("compact file a batch ahead", lambda d: append(d / "fort.12", head(d / "fort.12", 100 * COMPACT))),
    ("full file ahead", lambda d: append(d / "fort.14", head(d / "fort.14", 3 * FULL))),
    ("records past NLINES", lambda d: (append(d / "fort.12", head(d / "fort.12", 5 * COMPACT)),
                                       append(d / "fort.14", head(d / "fort.14", 5 * FULL)))),
    ("records missing", lambda d: (cut(d / "fort.12", 193 * COMPACT), cut(d / "fort.14", 193 * FULL))),
    ("pairs out of step", lambda d: patch(d / "fort.12", 149 * COMPACT + 4 + 8, word(999))),
    ("pairs out of step far apart", lambda d: (patch(d / "fort.12", 20 * COMPACT + 4 + 8, word(999)),
                                               patch(d / "fort.12", 190 * COMPACT + 4 + 8, word(998)))),
    ("header torn", lambda d: cut(d / "fort.93", 100)),
    ("header empty", lambda d: cut(d / "fort.93", 0)),
    ("header payload too short", lambda d: (d / "fort.93").write_bytes(word(100) + bytes(100) + word(100))),
    ("NLINES negative", lambda d: patch(d / "fort.93", 4, word(-3))),
    ("NLINES far beyond the files", lambda d: patch(d / "fort.93", 4, word(2**31 - 1))),
]


@pytest.mark.parametrize("damage", [d for _, d in RUN_DAMAGE], ids=[n for n, _ in RUN_DAMAGE])
def test_open_run_raises_checks_findings(util, run_copy, damage, chunk):
    damage(run_copy)
    expected = check_problems(util, run_copy)
    assert expected, "check finds nothing wrong"
    with pytest.raises(linex.DamagedRunError) as raised:
        linex.open_run(str(run_copy))
    error = raised.value
    problems = [p for p in error.problems if not p.startswith("('linex-util check")]
    # check's findings go on with what to do; the error's lines are their first part.
    if error.path.endswith("fort.93") and len(problems) == 1:
        expected = expected[:1]  # the line files are not looked at without a header
    assert len(problems) == len(expected), f"{problems}\ncheck:\n{expected}"
    for mine, theirs in zip(problems, expected):
        assert theirs.startswith(mine), f"{mine!r}\ncheck: {theirs!r}"
    where = re.search(r"record (\d+) (?:\(byte (\d+)\))?", expected[0])
    if where and where.group(2):
        assert (error.record, error.offset) == (int(where.group(1)), int(where.group(2)))
    elif where:  # pairs: the record, and its offset in the compact file
        assert (error.record, error.offset) == (int(where.group(1)), (int(where.group(1)) - 1) * COMPACT)
    else:
        assert error.record is None and error.offset is None
    assert error.path in expected[0]


# (name, damage to the line list)
LIST_DAMAGE = [
    ("unsorted", lambda d: patch(d / "fort.11", 49 * 16, head(d / "fort.11", 51 * 16)[50 * 16:] +
                                 head(d / "fort.11", 50 * 16)[49 * 16:])),
    ("last record incomplete", lambda d: append(d / "fort.11", bytes(5))),
]


@pytest.mark.parametrize("damage", [d for _, d in LIST_DAMAGE], ids=[n for n, _ in LIST_DAMAGE])
def test_read_line_list_raises_checks_findings(util, run_copy, damage, chunk):
    damage(run_copy)
    expected = [p for p in check_problems(util, run_copy) if "fort.11" in p]
    with pytest.raises(linex.DamagedRunError) as raised:
        linex.read_line_list(str(run_copy / "fort.11"))
    assert expected[0].startswith(raised.value.problems[0]), f"{raised.value}\ncheck: {expected[0]}"
    record = re.search(r"record (\d+) \(IWL", expected[0])
    if record:
        assert raised.value.record == int(record.group(1))
    assert len(linex.read_line_list(run_copy / "fort.11", validate=False)) == 3019


def test_without_validation_the_records_that_fit(run_copy):
    append(run_copy / "fort.12", head(run_copy / "fort.12", 57))
    patch(run_copy / "fort.93", 4, word(2**31 - 1))  # NLINES: nothing is sized by it
    run = linex.open_run(run_copy, validate=False)
    assert len(run.compact) == 198 and len(run.full) == 197 and len(run.lines()) == 197



def _sample_rows():
    lines = (REPO / "examples/sample_lines.csv").read_text().splitlines()
    return lines[0], lines[1:]


def _other_species(rows):
    return [",".join([f[0], "92.02", *f[2:]]) for f in (row.split(",") for row in rows)]


# (name, the lines of the lists run after the sample's own, as rows of the sample's CSV)
LATER_LISTS = [
    ("the list again", lambda rows: [rows]),
    ("the list twice again", lambda rows: [rows, rows]),
    ("every tenth line of it", lambda rows: [rows[::10]]),
    ("its lines as another species", lambda rows: [_other_species(rows)]),
]


@pytest.mark.parametrize("lists", [d for _, d in LATER_LISTS], ids=[n for n, _ in LATER_LISTS])
def test_open_run_warns_of_repeated_lines_in_checks_words(util, linex_program, run_copy, lists, chunk):
    first, rows = _sample_rows()
    for k, later in enumerate(lists(rows)):
        (run_copy / f"later{k}.csv").write_text("\n".join([first, *later]) + "\n")
        (run_copy / "fort.11").unlink()
        run_program([util, "pack", str(run_copy / f"later{k}.csv"), str(run_copy / "fort.11")])
        run_program([linex_program], cwd=run_copy)
    expected = check_problems(util, run_copy)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        linex.open_run(str(run_copy))
    assert [str(w.message) for w in caught if w.category is linex.RepeatedLinesWarning] == expected
    assert all(" repeat" in p for p in expected)


def _fields(iwls):
    """WLVACD, ENLO and ISPX of lines at ``iwls`` (Fe I at 1000 cm^-1)."""
    from linex import _line_list
    wl = np.exp(np.array(iwls, np.float64) * linex._layout.WLSTEP)
    enlo = np.full(len(iwls), _line_list._table("tablog")[19384], np.float32)
    return wl, enlo, np.full(len(iwls), 26, np.int32)


@pytest.mark.parametrize("iwls", [[100, 101, 104] * 2, [100, 101, 104] * 3, [100, 101, 104] * 2 + [100],
                                  [100, 101, 104, 100, 101, 105]],
                         ids=["twice", "three times", "twice and a part", "twice, a line moved"])
def test_a_list_run_again_is_told_as_the_search_tells_it(iwls):
    from linex import _repeats
    wl, enlo, ispx = _fields(iwls)
    told, searched = _repeats.find(wl, enlo, ispx), _repeats.find_repeats(*_repeats.keys(wl, enlo, ispx))
    assert told.count > 0
    assert (told.stretches, told.count, told.first, told.block) == \
        (searched.stretches, searched.count, searched.first, searched.block)


def _repeats_by_hand(iwl, ispx, ixen, comparable):
    """(stretches, [(record, earlier record)]) of the duplicate rule applied pair by pair."""
    from linex import _repeats
    low, high = _repeats.same_energy_entries(np.asarray(ixen))
    stretch, start, last, found = 0, None, None, []
    for r in (r for r in range(len(iwl)) if comparable[r]):
        if last is None or iwl[r] < last:
            stretch, start = stretch + 1, r
        last = iwl[r]
        same = [s for s in range(len(iwl)) if comparable[s] and ispx[s] == ispx[r]
                and abs(iwl[s] - iwl[r]) <= linex._layout.SAME_LINE_IWL_STEPS and low[r] <= ixen[s] <= high[r]]
        if same[0] < start:
            found.append((r + 1, same[0] + 1))
    return stretch, found


_EDGE = 19384  # an energy entry away from the table's ends, whose band is its neighbours


def _band():
    from linex import _repeats
    low, high = _repeats.same_energy_entries(np.array([_EDGE]))
    return int(low[0]), int(high[0])


# (name, IWLs, ISPXs, energy entries as offsets: "lo"/"hi" for the band's edge, +-1 beyond it)
SEARCH_CASES = [
    ("the first line of a stretch, the last of the one before", [5, 9, 8, 12], [1, 1, 1, 1], [0, 0, 0, 0]),
    ("IWLs one step apart, and two", [5, 7, 4, 9], [1, 1, 1, 1], [0, 0, 0, 0]),
    ("another species at the IWL", [5, 6, 5, 6], [1, 1, 2, 1], [0, 0, 0, 0]),
    ("energies at the band's edges", [5, 6, 7, 5, 6, 7], [1] * 6, [0, 0, 0, "lo", "hi", "hi+1"]),
    ("three runs, the third repeating the second", [5, 6, 1, 9, 2, 9], [1] * 6, [0, 0, 0, 0, "lo-1", 0]),
    ("one key holding many energies", [5] * 4 + [4, 5], [1] * 6, [0, "hi+1", "hi+2", "hi+3", "hi+2", "lo-1"]),
]


def _entry(offset, band):
    if isinstance(offset, int):
        return _EDGE + offset
    edge = band[0] if offset.startswith("lo") else band[1]
    return edge + int(offset[2:] or 0)


@pytest.mark.parametrize("iwls, ispxs, energies", [c[1:] for c in SEARCH_CASES], ids=[c[0] for c in SEARCH_CASES])
def test_the_search_finds_what_the_rule_finds_pair_by_pair(iwls, ispxs, energies):
    from linex import _repeats
    band = _band()
    ixen = np.array([_entry(e, band) for e in energies], np.int32)
    for comparable in (np.ones(len(iwls), np.bool_), np.arange(len(iwls)) != 1):
        found = _repeats.find_repeats(np.array(iwls, np.int64), np.array(ispxs, np.int32), ixen, comparable)
        stretches, by_hand = _repeats_by_hand(iwls, ispxs, ixen, comparable)
        assert (found.stretches, found.count, list(found.first)) == \
            (stretches, len(by_hand), by_hand[:linex._layout.NAMED_REPEATS])


def test_the_search_finds_what_the_rule_finds_in_mixed_runs():
    from linex import _repeats
    rng = np.random.default_rng(7)  # fixed: the same runs every time
    for _ in range(200):
        runs = [np.sort(rng.integers(0, 10, int(rng.integers(1, 12)))) for _ in range(int(rng.integers(1, 4)))]
        iwl = np.concatenate(runs)
        ispx = rng.integers(1, 3, len(iwl)).astype(np.int32)
        ixen = (_EDGE + rng.integers(-2, 3, len(iwl))).astype(np.int32)
        comparable = rng.random(len(iwl)) > 0.1
        found = _repeats.find_repeats(iwl, ispx, ixen, comparable)
        stretches, by_hand = _repeats_by_hand(iwl, ispx, ixen, comparable)
        assert (found.stretches, found.count, list(found.first)) == \
            (stretches, len(by_hand), by_hand[:linex._layout.NAMED_REPEATS])
