"""Lines of a full line file that repeat a line of an earlier run into the directory, found as
``linex-util check`` finds them, and its words for them.

linex appends each run's lines in the order of its list, sorted by wavelength, so the file is a
sequence of stretches of non-decreasing IWL; a later run's stretch starts where the IWL falls
back. Two records are one line by pack's duplicate rule: the same ISPX, IWLs (of WLVACD) at most
SAME_LINE_IWL_STEPS apart, lower energies (the TABLOG entries of ENLO) the same or neighbours or
within SAME_ENERGY_CM1. A record repeats a line when the earliest record of that line lies in an
earlier stretch. A record whose WLVACD or ENLO no packed line gives is compared with nothing.
"""

import math

import numpy as np

from . import _layout
from ._line_list import _table

_LAST_DEFINED = 32768
_NONE32 = np.iinfo(np.int32).max


class Repeats:
    """``stretches``; ``count`` records repeating an earlier stretch's line; ``first``, the
    first NAMED_REPEATS as (record, earlier record), from 1; ``block`` (first, last,
    earlier_first, earlier_last, times) when they are one block repeating an earlier one."""

    def __init__(self, stretches, count=0, first=(), block=None):
        self.stretches, self.count, self.first, self.block = stretches, count, tuple(first), block


def falls(wl):
    """Where the positive, finite values of ``wl`` fall below the one before: (index of the first
    fall, index of the first such value, the first and the last such value), all None when there
    is none."""
    wl = np.ascontiguousarray(wl)
    if len(wl) == 0:
        return None, None, None, None
    if wl.min() > 0 and wl.max() < np.inf:  # every one positive and finite (a NaN fails both)
        fall = wl[1:] < wl[:-1]
        return (int(fall.argmax()) + 1 if fall.any() else None), 0, float(wl[0]), float(wl[-1])
    valid = np.flatnonzero((wl > 0) & np.isfinite(wl))
    if len(valid) == 0:
        return None, None, None, None
    v = wl[valid]
    fall = np.flatnonzero(v[1:] < v[:-1])
    return (int(valid[fall[0] + 1]) if len(fall) else None), int(valid[0]), float(v[0]), float(v[-1])


def _iwl(wl):
    """The nearest IWL of each vacuum wavelength (nm), ties to the smaller, as linex-util's
    find_iwl gives it; -1 and False where the wavelength is not positive and finite."""
    ok = (wl > 0) & np.isfinite(wl)
    x = np.log(np.where(ok, wl, 1.0)) / _layout.WLSTEP
    floor = np.floor(x)
    # Rounded half away from zero, as std::round.
    centre = floor + np.where(x >= 0, x - floor >= 0.5, x - floor > 0.5)
    at_centre = np.exp(centre * _layout.WLSTEP)
    near = np.abs(wl - at_centre) < 0.45 * _layout.WLSTEP * at_centre
    other = np.where(wl >= at_centre, centre + 1, centre - 1)
    at_other = np.exp(other * _layout.WLSTEP)
    d_centre, d_other = np.abs(at_centre - wl), np.abs(at_other - wl)
    take = np.where(other > centre, d_other < d_centre, d_other <= d_centre) & ~near
    return np.where(take, other, centre).astype(np.int64), ok


def _ixen(enlo):
    """The nearest TABLOG index of each energy (cm^-1) on the log scale, ties to the larger, 0 for
    0, as linex-util's find_tablog_index gives it; False where there is none."""
    log10 = _table("log10")[1:_LAST_DEFINED + 1]  # the C library's log10 of entries 1..32768
    low = log10[0] - (log10[1] - log10[0]) / 2
    high = log10[-1] + (log10[-1] - log10[-2]) / 2
    values, inverse = np.unique(enlo.astype(np.float64), return_inverse=True)
    positive = (values > 0) & np.isfinite(values)
    # The C library's log10, as linex-util takes it, of each distinct energy.
    x = np.fromiter((math.log10(v) if p else 0.0 for v, p in zip(values.tolist(), positive.tolist())),
                    np.float64, count=len(values))
    inside = positive & (x >= low) & (x <= high)
    i = np.searchsorted(log10, x)  # log10[i - 1] < x <= log10[i]
    top = np.minimum(i, len(log10) - 1)
    below = np.maximum(i - 1, 0)
    down = (i == len(log10)) | ((i > 0) & (x - log10[below] < log10[top] - x))
    index = np.where(down, below, top) + 1
    ok = (values == 0) | inside
    index = np.where(inside, index, 0)
    return index[inverse].astype(np.int64), ok[inverse]


_spans = []


def same_energy_entries(ixen):
    """The TABLOG indexes (low, high) that stand for the same lower energy as each of ``ixen``:
    itself, its neighbours, and every entry within SAME_ENERGY_CM1 of its value."""
    if not _spans:  # for every index 0..32768 at once, on first use
        tablog = _table("tablog")[:_LAST_DEFINED + 1].astype(np.float64)
        index = np.arange(_LAST_DEFINED + 1)
        below, above = tablog - _layout.SAME_ENERGY_CM1, tablog + _layout.SAME_ENERGY_CM1
        entries = tablog[1:]
        low = np.where(below <= 0, 0, np.searchsorted(entries, below, "left") + 1)
        high = np.searchsorted(entries, above, "right")
        _spans.append(np.minimum(low, np.maximum(index - 1, 0)).astype(np.int32))
        _spans.append(np.maximum(high, np.minimum(index + 1, _LAST_DEFINED)).astype(np.int32))
    return _spans[0][ixen], _spans[1][ixen]


# Records whose IWLs are found at a time: the temporaries of _iwl stay within some 80 MB.
_KEY_CHUNK = 1 << 20


def keys(wl, enlo, ispx):
    """(IWL, ISPX, IXEN, comparable) of full line records, from their WLVACD, ENLO and ISPX."""
    iwl, iwl_ok = np.empty(len(wl), np.int64), np.empty(len(wl), np.bool_)
    for at in range(0, len(wl), _KEY_CHUNK):
        part = slice(at, at + _KEY_CHUNK)
        iwl[part], iwl_ok[part] = _iwl(wl[part].astype(np.float64))
    ixen, ixen_ok = _ixen(enlo)
    return iwl, ispx.astype(np.int64), ixen, iwl_ok & ixen_ok


def find(wl, enlo, ispx):
    """The Repeats among full line records with these WLVACD, ENLO and ISPX, as linex-util check
    finds them: a list run again told by comparing the records' fields, anything else by
    find_repeats."""
    return _run_again(wl, enlo, ispx) or find_repeats(*keys(wl, enlo, ispx))


def _run_again(wl, enlo, ispx):
    """The Repeats of records that are k >= 2 equal blocks, the first comparable and in wavelength
    order up to the first fall; None for any other records."""
    fall = np.flatnonzero(wl[1:] < wl[:-1])
    if len(fall) == 0 or len(wl) % (fall[0] + 1) != 0:
        return None
    length, n = int(fall[0]) + 1, len(wl)
    block = wl[:length]
    if not (((block > 0) & (block < np.inf)).all() and _ixen(enlo[:length])[1].all()):
        return None
    fields = (wl.view(np.uint64), enlo.view(np.uint32), ispx)
    if not all((f.reshape(-1, length) == f[:length]).all() for f in fields):
        return None
    # A named repeat's earliest record is one of the records up to the one it copies.
    shown = min(_layout.NAMED_REPEATS, length)
    iwl, species, ixen, _ = keys(wl[:shown], enlo[:shown], ispx[:shown])
    named = []
    for i in range(shown):
        low, high = same_energy_entries(ixen[i:i + 1])
        same = ((species == species[i]) & (np.abs(iwl - iwl[i]) <= _layout.SAME_LINE_IWL_STEPS)
                & (ixen >= low[0]) & (ixen <= high[0]))
        named.append((length + i + 1, int(same.argmax()) + 1))
    return Repeats(n // length, n - length, named, (length + 1, n, 1, length, n // length))


def find_repeats(iwl, ispx, ixen, comparable):
    """The Repeats among the records whose keys these are (record k + 1 is element k)."""
    # Record numbers, ranks and positions in 32 bits (a file holds fewer than 2^31 lines that
    # NLINES counts), the packed numbers in 64: half the memory of numpy's default integers.
    where = np.flatnonzero(comparable).astype(np.int32)
    ci = iwl[where]
    stretch = np.zeros(len(where), np.int32)
    stretch[1:] = np.cumsum(ci[1:] < ci[:-1])
    stretches = int(stretch[-1]) + 1 if len(where) else 0
    if stretches < 2:
        return Repeats(stretches)
    # The IWL and species of each record as one number, its rank among those present, and the key
    # of rank and energy entry; the earliest record of each key, and where each rank's keys lie.
    # IWL first: each stretch is in that order already, so the stable sorts (timsort) merge a
    # few sorted runs rather than sort.
    pair = ((ci.astype(np.int64) + (1 << 31)) << 32) | (ispx[where].astype(np.int64) + (1 << 31))
    pairs, rank = _ranks(pair)
    del pair
    key = (rank.astype(np.int64) << 16) | ixen[where]
    order = np.argsort(key, kind="stable")  # among equal keys, the earliest record first
    sorted_keys = key[order]
    first_at = np.flatnonzero(np.r_[True, sorted_keys[1:] != sorted_keys[:-1]])
    unique_keys, earliest = sorted_keys[first_at], where[order[first_at]]  # records from 0
    del key, order, sorted_keys, first_at
    key_ixen = (unique_keys & 0xFFFF).astype(np.int32)
    segment = np.searchsorted(unique_keys >> 16, np.arange(len(pairs) + 1)).astype(np.int32)
    del unique_keys
    low, high = same_energy_entries(ixen[where])
    found = np.full(len(where), _NONE32)
    for step in range(-_layout.SAME_LINE_IWL_STEPS, _layout.SAME_LINE_IWL_STEPS + 1):
        # The rank of the same species at the IWL `step` away, by pair (searched in order), -1
        # where none is present.
        shifted = pairs + (step << 32)
        at = np.searchsorted(pairs, shifted)
        present = (at < len(pairs)) & (pairs[np.minimum(at, len(pairs) - 1)] == shifted)
        target = np.where(present, at, -1).astype(np.int32)[rank]
        hit = target >= 0
        begin = np.where(hit, segment[target], 0).astype(np.int32)
        end = np.where(hit, segment[target + 1], 0).astype(np.int32)
        del target, hit
        # Each rank holds the few energies of one species at one IWL: their keys are walked.
        for offset in range(int((end - begin).max(initial=0))):
            k = np.minimum(begin + offset, len(key_ixen) - 1)
            match = (begin + offset < end) & (key_ixen[k] >= low) & (key_ixen[k] <= high)
            np.minimum(found, earliest[k], out=found, where=match)
    # Repeats: the earliest record of the line lies in an earlier stretch.
    stretch_start = where[np.flatnonzero(np.r_[True, stretch[1:] != stretch[:-1]])]
    repeated = (found != _NONE32) & (found < stretch_start[stretch])
    records = where[repeated].astype(np.int64) + 1
    earlier = found[repeated].astype(np.int64) + 1
    first = list(zip(records[:_layout.NAMED_REPEATS].tolist(), earlier[:_layout.NAMED_REPEATS].tolist()))
    return Repeats(stretches, len(records), first, _block(records, earlier, iwl, ispx, ixen, comparable))


def _ranks(values):
    """The distinct ``values``, sorted, and the rank of each value among them."""
    order = np.argsort(values, kind="stable")
    ordered = values[order]
    new = np.r_[True, ordered[1:] != ordered[:-1]]
    rank = np.empty(len(values), np.int32)
    rank[order] = np.cumsum(new) - 1
    return ordered[new], rank


def _block(records, earlier, iwl, ispx, ixen, comparable):
    """The repeats as one block repeating an earlier one, as linex-util check finds it, or None."""
    if len(records) == 0:
        return None
    a, b, c, length = int(records[0]), int(records[-1]), int(earlier[0]), len(records)
    period = min(a - c, length)
    if b - a + 1 != length or length % period != 0:
        return None
    j = np.arange(a, b + 1) - 1
    k = c + (j + 1 - a) % period - 1
    low, high = same_energy_entries(ixen[j])
    same = (comparable[j] & comparable[k] & (ispx[j] == ispx[k])
            & (np.abs(iwl[j] - iwl[k]) <= _layout.SAME_LINE_IWL_STEPS) & (low <= ixen[k]) & (ixen[k] <= high))
    return (a, b, c, c + period - 1, length // period + 1) if same.all() else None


def _times(n):
    return _layout.TWICE if n == 2 else _layout.TIMES.format(n=n)


def repeats_text(repeats, file):
    """check's finding on the repeats, naming the full line file ``file``."""
    if repeats.block is not None:
        first, last, earlier_first, earlier_last, times = repeats.block
        return _layout.REPEATED_BLOCK.format(
            file=file, lines=earlier_last - earlier_first + 1, times=_times(times), first=first, last=last,
            earlier_first=earlier_first, earlier_last=earlier_last,
            again="" if times == 2 else " " + _times(times - 1), way_back=_layout.WAY_BACK_ONE_LIST)
    named = ", ".join(_layout.REPEAT_NAMED.format(record=r, earlier=e) for r, e in repeats.first)
    if repeats.count > len(repeats.first):
        named += _layout.REPEATS_MORE.format(more=repeats.count - len(repeats.first))
    return _layout.REPEATED_LINES.format(file=file, count=repeats.count, named=named,
                                         way_back=_layout.WAY_BACK_SHARED)
