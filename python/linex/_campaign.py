"""A campaign of linex-util: where each run stands, the lines of its runs as one table, and
each run as a Run.

Where a run stands is read from its own directory, as ``linex-util campaign status`` reads it:
its outcome (campaign.outcome) and its claim (campaign.lock, which a worker holds locked while
the run is in progress).
"""

import operator
import os
import stat
import zlib

import numpy as np

from . import _layout as words
from ._campaign_files import OUTCOME_LIMIT, parse_outcome, read_manifest, run_name
from ._errors import DamagedRunError
from ._files import NotRegularFile, held_by_other, open_regular, read_at, read_small_file
from ._lines import FULL_DTYPE, FullTable, chosen_columns
from ._names import path_text
from ._numbers import shortest
from ._run import open_run
from ._units import as_qtable, require_astropy

# The states of a run, as campaign status names them (in the order it counts them), the columns
# of campaign status --csv, the line files an outcome sums and the run's own files: linex-util's
# words (_layout, generated).
DONE, FAILED, RUNNING, PENDING, DAMAGED = words.RUN_STATES
STATUS_COLUMNS = words.STATUS_COLUMNS
SUMMED = words.SUMMED
OUTCOME_NAME = words.OUTCOME_NAME
CLAIM_NAME = words.CLAIM_NAME
# The numpy type of each status column, in their order (str: text as wide as its longest).
_STATUS_TYPES = (np.int32, np.float64, np.float64, str, str, np.float64, np.int64, str)


def open_campaign(path):
    """Opens the campaign that ``linex-util campaign init`` laid out in ``path``."""
    return Campaign(path_text(path))


def claim_held(path):
    """Whether a worker holds the run's claim ``path``, as campaign status asks: another open
    file description holds a lock on it that conflicts with the run lock. Takes nothing."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError:
        return False
    try:
        return held_by_other(fd)
    finally:
        os.close(fd)


def _sum_file(fd, size):
    """CRC-32 (zlib's) of the first ``size`` bytes of ``fd``."""
    crc, offset = 0, 0
    while offset < size:
        block = read_at(fd, min(1 << 20, size - offset), offset)
        if not block:
            break
        crc = zlib.crc32(block, crc)
        offset += len(block)
    return crc


def files_damage(directory, outcome, verify):
    """Why the line files and header of the run in ``directory`` are not those its outcome
    records, or None when they are: their sizes, and with ``verify`` their CRC-32s, must be the outcome's.

    The rule of "damaged" for a run whose outcome is in place and says done, and its words,
    are those of linex-util campaign status (and --verify)."""
    for name in SUMMED:
        if name not in outcome.sums:  # the header, in an outcome of an earlier version
            continue
        path = os.path.join(directory, name)
        size, crc = outcome.sums[name]
        try:
            if stat.S_ISLNK(os.lstat(path).st_mode):  # a link planted in the run's place
                return words.DAMAGE_NOT_REGULAR.format(file=name)
            fd, actual = open_regular(path)
        except NotRegularFile:
            return words.DAMAGE_NOT_REGULAR.format(file=name)
        except OSError as e:
            return words.DAMAGE_CANNOT_EXAMINE.format(file=name, reason=e.strerror)
        try:
            if actual != size:
                return words.DAMAGE_SIZE.format(file=name, found=actual, recorded=size)
            if verify and (found := _sum_file(fd, size)) != crc:
                return words.DAMAGE_CRC.format(file=name, found=f"{found:08x}", recorded=f"{crc:08x}")
        finally:
            os.close(fd)
    return None


def _window_text(wlbeg, wlend):
    return f"{shortest(float(wlbeg))}..{shortest(float(wlend))} nm"


def outcome_mismatch(outcome, k, window, list_sha256):
    """Why ``outcome`` is not one of run k, of ``window`` (wlbeg_nm, wlend_nm), made from the
    list whose SHA-256 the manifest records (``list_sha256``, None in older manifests), or None:
    in the words of linex-util campaign status. An outcome without a digest is taken as made from
    the campaign's list."""
    name = run_name(k)
    if outcome.run != name:
        digits = len(outcome.run) == words.RUN_NAME_DIGITS and outcome.run.isascii() and outcome.run.isdigit()
        if not digits:  # only a run's name is shown back
            return words.DAMAGE_OTHER_RUN_UNNAMED.format(file=OUTCOME_NAME, run=name)
        return words.DAMAGE_OTHER_RUN.format(file=OUTCOME_NAME, found=outcome.run, run=name)
    if outcome.window != (float(window[0]), float(window[1])):
        return words.DAMAGE_OTHER_WINDOW.format(file=OUTCOME_NAME, found=_window_text(*outcome.window),
                                                window=_window_text(*window))
    if outcome.list_sha256 and list_sha256 and outcome.list_sha256 != list_sha256:
        return words.DAMAGE_OTHER_LIST.format(file=OUTCOME_NAME, found=outcome.list_sha256, recorded=list_sha256)
    return None


def run_directory_unfit(directory):
    """Why ``directory`` cannot be a run directory, in linex-util's words, or None when it is a
    directory."""
    shown = words.DAMAGE_DIRECTORY_SHOWN
    try:
        mode = os.lstat(directory).st_mode
    except FileNotFoundError:
        return words.DAMAGE_DIRECTORY_MISSING.format(dir=shown)
    except OSError as e:
        return words.DAMAGE_DIRECTORY_UNEXAMINED.format(dir=shown, reason=e.strerror)
    if stat.S_ISLNK(mode):
        return words.DAMAGE_DIRECTORY_LINK.format(dir=shown)
    return None if stat.S_ISDIR(mode) else words.DAMAGE_DIRECTORY_NOT_ONE.format(dir=shown)


def look_at_outcome(directory):
    """(the Outcome in place in the run ``directory`` or None, why it is damaged or None), as
    linex-util campaign status reads it: within its bound, only as a regular file, its words
    naming the file as it is named in the run's directory."""
    try:
        data = read_small_file(os.path.join(directory, OUTCOME_NAME), OUTCOME_LIMIT)
    except NotRegularFile:
        return None, words.DAMAGE_NOT_REGULAR.format(file=OUTCOME_NAME)
    except ValueError:
        return None, words.DAMAGE_TOO_LARGE.format(file=OUTCOME_NAME, most=OUTCOME_LIMIT)
    except OSError as e:
        return None, words.DAMAGE_CANNOT_EXAMINE.format(file=OUTCOME_NAME, reason=e.strerror)
    if data is None:
        return None, None
    try:
        return parse_outcome(data.decode("utf-8", "surrogateescape"), OUTCOME_NAME), None
    except DamagedRunError as e:
        return None, str(e)


def run_row(directory, k, window, verify, list_sha256=None):
    """Run k's row of the status table, as campaign status --csv (with ``verify``, --verify
    --csv) writes it: damaged when the outcome is not one or names another run, window or list,
    or a done run's files are not those it records; else done, running (a worker holds the
    claim, or a linex started by hand the run lock on its files), failed or pending."""
    unfit = run_directory_unfit(directory)
    if unfit is not None:  # no run can be in it or run in it
        return (k, window[0], window[1], DAMAGED, "", np.nan, -1, unfit)
    outcome, damage = look_at_outcome(directory)
    if damage is None and outcome is not None:
        damage = outcome_mismatch(outcome, k, window, list_sha256)
    if damage is None and outcome is not None and outcome.done:
        damage = files_damage(directory, outcome, verify)
        state = DONE if damage is None else DAMAGED
    elif damage is not None:
        state = DAMAGED
    elif claim_held(os.path.join(directory, CLAIM_NAME)):
        state = RUNNING  # an earlier attempt's outcome does not count while a new one runs
    elif any(claim_held(os.path.join(directory, name)) for name in ("fort.93", "fort.12", "fort.14")):
        state = RUNNING  # a linex started by hand holds the run lock on its files
    else:
        state = FAILED if outcome is not None else PENDING
    shown = outcome is not None and state != RUNNING
    return (k, window[0], window[1], state, outcome.end_text() if shown else "",
            outcome.wall_seconds if shown else np.nan, outcome.lines if shown else -1,
            damage if damage is not None else outcome.error if shown else "")


def _status_table(rows):
    """The rows as a structured array of STATUS_COLUMNS, texts as wide as their longest."""
    def width(i):
        return max([1] + [len(row[i]) for row in rows])

    dtype = [(name, f"U{width(i)}" if kind is str else kind)
             for i, (name, kind) in enumerate(zip(STATUS_COLUMNS, _STATUS_TYPES, strict=True))]
    return np.array(rows, dtype)


class Campaign:
    """A campaign directory: ``path``, ``list`` (the line list its runs read), ``list_sha256``
    (its SHA-256 when the campaign was laid out, None for campaigns laid out before manifests
    kept it), ``command`` (the shell command line its runs execute, None for linex), ``windows`` (by run: wlbeg_nm,
    wlend_nm, resolution, vacuum), len() the number of runs."""

    def __init__(self, path):
        self.path = path
        manifest = read_manifest(path)
        self.list = manifest.list
        self.command = manifest.command
        self.list_sha256 = manifest.list_sha256
        self.windows = np.array(manifest.windows, [("wlbeg_nm", np.float64), ("wlend_nm", np.float64),
                                                   ("resolution", np.float64), ("vacuum", np.bool_)])

    def __len__(self):
        return len(self.windows)

    def __repr__(self):
        return f"<linex campaign {self.path!r}: {len(self)} runs>"

    def run_directory(self, k):
        """The directory of run k."""
        return os.path.join(self.path, words.RUNS_DIRECTORY, run_name(self._index(k)))

    def _index(self, k):
        k = operator.index(k)
        if not 0 <= k < len(self):
            raise IndexError(f"no run {k} in {self.path} (runs 0..{len(self) - 1})")
        return k

    @property
    def status(self):
        """Where each run stands now: one row per run, the columns of ``linex-util campaign
        status --csv`` (run, wlbeg_nm, wlend_nm, state, end, wall_seconds, lines, error), as a
        structured array. The line files of a done run are compared by size with those its
        outcome records (verify(), as ``status --verify``, compares their CRC-32s too)."""
        return self._status(verify=False)

    def verify(self):
        """The status, with the line files of each done run read through and their CRC-32s
        compared with those its outcome records."""
        return self._status(verify=True)

    def _status(self, verify):
        rows = [run_row(self.run_directory(k), k, tuple(self.windows[k])[:2], verify, self.list_sha256)
                for k in range(len(self))]
        return _status_table(rows)

    def run(self, k, validate=True, lock=True):
        """The Run of run k (open_run of its directory, its files by their names there)."""
        return open_run(self.run_directory(k), line_list=words.LIST_NAME, compact=words.COMPACT_NAME,
                        full=words.FULL_NAME, header=words.HEADER_NAME, validate=validate, lock=lock)

    def lines(self, columns=None, as_frame=False, runs=None, as_table=False):
        """The full line files of the done runs (or of those ``runs`` names, in that order), one
        after the other, as one table: a column ``run`` (the run's number) and those of
        Run.lines(), with the same values. In a DataFrame ``run`` and ``record`` are the index;
        ``as_table=True`` gives an astropy QTable, as Run.lines does.

        The table is allocated once, for the lines of every run (their number from the files'
        sizes), and each run's lines are read into it while the run is open, validated and
        read as one state; a run whose files fail validation raises DamagedRunError."""
        names = chosen_columns(columns)
        if as_table:
            require_astropy()
            as_frame = False
        if runs is None:
            runs = [k for k, state in enumerate(self.status["state"]) if state == DONE]
        else:
            runs = [self._index(k) for k in runs]
            if len(set(runs)) != len(runs):
                raise ValueError("runs= names a run more than once")
        counts = [self._full_records(k) for k in runs]
        table = FullTable(sum(counts), names, as_frame, with_run=True)
        for k, count in zip(runs, counts):
            with self.run(k) as run:
                if len(run) != count:
                    path = run.files["full"]
                    raise DamagedRunError([f"{path}: changed while the campaign's lines were read"], path)
                run._fill(table, run=k)
        return as_qtable(table.result(), "full") if as_table else table.result()

    def _full_records(self, k):
        """The whole records of run k's full line file, by its size."""
        path = os.path.join(self.run_directory(k), words.FULL_NAME)
        try:
            fd, size = open_regular(path)
        except NotRegularFile:
            raise DamagedRunError([f"{path}: not a regular file (a device, pipe or socket)"], path) from None
        os.close(fd)
        return size // FULL_DTYPE.itemsize
