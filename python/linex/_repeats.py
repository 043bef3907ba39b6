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
    iwl = centre.astype(np.int64)
    # Only a wavelength 0.45 step or more from its centre's is weighed against the other side.
    far = np.flatnonzero(np.abs(wl - at_centre) >= 0.45 * _layout.WLSTEP * at_centre)
    if len(far):
        wf, cf, af = wl[far], centre[far], at_centre[far]
        other = np.where(wf >= af, cf + 1, cf - 1)
        d_centre, d_other = np.abs(af - wf), np.abs(np.exp(other * _layout.WLSTEP) - wf)
        take = np.where(other > cf, d_other < d_centre, d_other <= d_centre)
        iwl[far] = np.where(take, other, cf).astype(np.int64)
    return iwl, ok


def _ixen(enlo):
    """The nearest TABLOG index of each energy (cm^-1) on the log scale, ties to the larger, 0 for
    0, as linex-util's find_tablog_index gives it; False where there is none."""
    log10 = _table("log10")[1:_LAST_DEFINED + 1]  # the C library's log10 of entries 1..32768
    low = log10[0] - (log10[1] - log10[0]) / 2
    high = log10[-1] + (log10[-1] - log10[-2]) / 2
    if enlo.dtype == np.float32:  # the distinct bit patterns, sorted as integers sort faster
        bits, inverse = np.unique(enlo.view(np.uint32), return_inverse=True)
        values = bits.view(np.float32).astype(np.float64)
    else:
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
    return index[inverse].astype(np.int32), ok[inverse]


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
    return iwl, ispx.astype(np.int32), ixen, iwl_ok & ixen_ok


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
    fields = (wl.view(np.uint64), enlo.view(np.uint32), ispx)
    if not all((f.reshape(-1, length) == f[:length]).all() for f in fields):  # the cheaper test first
        return None
    block = wl[:length]
    if not (((block > 0) & (block < np.inf)).all() and _ixen(enlo[:length])[1].all()):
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
    # Record numbers and positions in 32 bits (a file holds fewer than 2^31 lines that NLINES
    # counts): half the memory of numpy's default integers.
    where = np.flatnonzero(comparable).astype(np.int32)
    ci = iwl[where]
    stretch = np.zeros(len(where), np.int32)
    stretch[1:] = np.cumsum(ci[1:] < ci[:-1])
    stretches = int(stretch[-1]) + 1 if len(where) else 0
    if stretches < 2:
        return Repeats(stretches)
    # The first record of each record's stretch.
    stretch_start = where[np.flatnonzero(np.r_[True, stretch[1:] != stretch[:-1]])][stretch]
    del stretch
    # The species and IWL of each record as one number, the species above (both fit 32 bits
    # when offset by 2^31): the lines of one species one IWL apart hold neighbouring numbers.
    key = ((ispx[where].astype(np.int64) + (1 << 31)).astype(np.uint64) << np.uint64(32)) \
        | (ci + (1 << 31)).astype(np.uint64)
    del ci
    # Sorted by key, stably: the earliest record of each key comes first.
    order = np.argsort(key, kind="stable").astype(np.int32)
    key = key[order]
    new_key = np.r_[True, key[1:] != key[:-1]]
    keys = key[new_key]
    del key
    in_order = np.cumsum(new_key, dtype=np.int32) - 1  # the place among the keys, sorted
    group = np.empty(len(where), np.int32)  # each record's place among the keys
    group[order] = in_order
    # Whether the key one IWL above each key is present (below: the one before's above).
    above = np.r_[keys[1:] - keys[:-1] == 1, False]
    del keys
    # The earliest record of each key and of the keys a step away: a record whose earliest
    # neighbour lies in its own stretch repeats nothing, and its energies are not compared.
    earliest = where[order[new_key]]
    near = earliest.copy()
    np.minimum(near[:-1], np.where(above[:-1], earliest[1:], _NONE32), out=near[:-1])
    np.minimum(near[1:], np.where(above[:-1], earliest[:-1], _NONE32), out=near[1:])
    candidate = np.flatnonzero(near[group] < stretch_start).astype(np.int32)
    del near, earliest, new_key
    if len(candidate) == 0:
        return Repeats(stretches)
    # The keys compared: those of the candidates and their neighbours. One entry per key and
    # energy entry among their records, with its earliest record; where each key's entries lie.
    compared = np.zeros(len(above) + 1, np.bool_)
    mine = group[candidate]
    compared[mine] = compared[mine + 1] = True
    compared[np.maximum(mine - 1, 0)] = True
    sel = np.flatnonzero(compared[in_order])
    sub_group, sub_order = in_order[sel], order[sel]
    del in_order, order, sel
    energy = ixen[where[sub_order]].astype(np.int32)
    by = np.lexsort((energy, sub_group))  # stable: by key, then energy, then record
    sub_group, energy, sub_order = sub_group[by], energy[by], sub_order[by]
    new_entry = np.r_[True, (sub_group[1:] != sub_group[:-1]) | (energy[1:] != energy[:-1])]
    entry_energy, entry_record, entry_group = energy[new_entry], where[sub_order[new_entry]], sub_group[new_entry]
    bounds = np.searchsorted(entry_group, np.arange(len(above) + 1)).astype(np.int32)
    del sub_group, energy, sub_order, new_entry, entry_group
    found = _earliest_same(group[candidate], ixen[where[candidate]], above, bounds, entry_energy,
                           entry_record)
    repeated = found < stretch_start[candidate]
    records = where[candidate[repeated]].astype(np.int64) + 1
    earlier = found[repeated].astype(np.int64) + 1
    first = list(zip(records[:_layout.NAMED_REPEATS].tolist(), earlier[:_layout.NAMED_REPEATS].tolist()))
    return Repeats(stretches, len(records), first, _block(records, earlier, iwl, ispx, ixen, comparable))


def _earliest_same(group, ixen, above, bounds, entry_energy, entry_record):
    """The earliest record (from 0) that is one line with each record of key ``group`` and
    energy entry ``ixen``: among the entries of its key and of the keys one IWL away."""
    low, high = same_energy_entries(ixen)
    found = np.full(len(group), _NONE32, np.int32)
    last = len(above) - 1
    for step, present in ((-1, (group > 0) & above[np.maximum(group - 1, 0)]), (0, None),
                          (1, above[group])):
        at = group + step if present is None else np.where(present, group + step, 0)
        begin, end = bounds[at], bounds[np.minimum(at + 1, last + 1)]
        if present is not None:
            end = np.where(present, end, begin)
        # A key holds the few energies of one species at one IWL: they are walked, the records
        # whose key holds no more left behind.
        live = np.flatnonzero(end > begin)
        offset = 0
        while len(live):
            k = begin[live] + offset
            match = (entry_energy[k] >= low[live]) & (entry_energy[k] <= high[live])
            found[live] = np.where(match, np.minimum(found[live], entry_record[k]), found[live])
            offset += 1
            live = live[begin[live] + offset < end[live]]
    return found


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
