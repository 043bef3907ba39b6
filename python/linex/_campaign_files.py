"""A campaign's own small files, read as linex-util reads them: its manifest and each run's
outcome. Both are text that linex-util writes whole and never appends to; each is read without
blocking, only as a regular file, and only up to a bound, so a FIFO or /dev/zero in their place
raises instead of hanging or filling memory.
"""

import os
import re

from . import _layout as words
from ._errors import DamagedRunError
from ._files import NotRegularFile, read_small_file

# The words of these files and their bounds are linex-util's own (_layout, generated).
MANIFEST_NAME = words.MANIFEST_NAME
RELAYOUT_NAME = words.RELAYOUT_NAME
MANIFEST_LIMIT = words.MANIFEST_MOST_BYTES
OUTCOME_LIMIT = words.OUTCOME_MOST_BYTES
# Decimals as linex-util reads them: an optional '+', an optional '-', digits with a point
# anywhere (at least one digit), an optional exponent; no "inf", "nan" or blanks.
_DECIMAL = re.compile(r"\+?(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
_SIGNED = re.compile(r"-?[0-9]+")
_UNSIGNED = re.compile(r"[0-9]+")
_HEX = re.compile(r"[0-9a-fA-F]+")
_SHA256 = re.compile(f"[0-9a-f]{{{words.SHA256_HEX_DIGITS}}}")


def read_decimal(text):
    """The value of a decimal number as linex-util's manifests and outcomes write it; None for
    anything else, or one beyond the range of a double."""
    match = _DECIMAL.fullmatch(text)
    if match is None:
        return None
    value = float(match.group(1))
    return value if value not in (float("inf"), float("-inf")) else None


def read_integer(text, lowest, highest, pattern=_SIGNED, base=10):
    """The integer ``text`` writes when it lies in lowest..highest, else None."""
    if pattern.fullmatch(text) is None:
        return None
    value = int(text, base)
    return value if lowest <= value <= highest else None


def _text_of(path, limit):
    """The text of the small file ``path`` (bytes beyond UTF-8 kept as surrogates), or None
    when it does not exist. DamagedRunError when it is no regular file or too large; OSError
    when it cannot be read."""
    try:
        data = read_small_file(path, limit)
    except NotRegularFile:
        raise DamagedRunError([f"{path}: not a regular file (a device, pipe or socket)"], path) from None
    except ValueError as e:
        raise DamagedRunError([f"{path}: {e}"], path) from None
    return None if data is None else data.decode("utf-8", "surrogateescape")


def _lines(text):
    """(number from 1, line) of each line of ``text``, a last one without its line break too."""
    at, number = 0, 0
    while at < len(text):
        end = text.find("\n", at)
        end = len(text) if end < 0 else end
        number += 1
        yield number, text[at:end]
        at = end + 1


def run_name(k):
    """Run k's directory name: "000012"."""
    return f"{k:0{words.RUN_NAME_DIGITS}d}"


class Manifest:
    """What campaign init laid out: ``list``, the line list's name, ``command``, the shell
    command line the runs execute (None: linex, also in manifests written before campaigns kept
    their command), ``linex``, the absolute name of the linex the runs start when there is no
    command (None in manifests written before campaigns kept it), ``list_sha256``, the SHA-256
    of the list's content when campaign init laid it out (None in manifests written before
    campaigns kept it), and ``windows``, one (wlbeg_nm, wlend_nm, resolution, vacuum) per run."""

    def __init__(self, line_list, windows, command=None, linex=None, list_sha256=None):
        self.list = line_list
        self.windows = windows
        self.command = command
        self.linex = linex
        self.list_sha256 = list_sha256


def read_manifest(directory):
    """The manifest of the campaign in ``directory``. FileNotFoundError when there is none;
    DamagedRunError, in linex-util's words, when it is not what campaign init writes, or when a
    campaign init --force was stopped before it completed (RELAYOUT_NAME is there)."""
    path = os.path.join(directory, MANIFEST_NAME)
    text = _text_of(path, MANIFEST_LIMIT)
    relayout = os.path.join(directory, RELAYOUT_NAME)
    if os.path.lexists(relayout):
        raise DamagedRunError([words.STOPPED_RELAYOUT.format(dir=directory)], relayout)
    if text is None:
        raise FileNotFoundError(2, words.NO_CAMPAIGN.format(dir=directory, manifest=MANIFEST_NAME), path)
    line_list, runs, windows, command, linex, digest = "", None, [], None, None, None
    number = 0

    def fail(why):
        return DamagedRunError([words.MANIFEST_DAMAGE.format(file=path, line=number, why=why)], path)

    # A last line without its line break is not read: the manifest is cut short.
    whole = text[:text.rfind("\n") + 1]
    for number, line in _lines(whole):
        if number == 1:
            if line != words.MANIFEST_FIRST_LINE:
                raise fail(words.MANIFEST_NOT_MANIFEST)
            continue
        if line == "" or line.startswith("#"):
            continue
        key, space, rest = line.partition(" ")
        if space and key == words.MANIFEST_KEY_LIST:
            line_list = rest
            continue
        if space and key == words.MANIFEST_KEY_COMMAND:
            command = rest
            continue
        if space and key == words.MANIFEST_KEY_LINEX:
            linex = rest
            continue
        w = [word for word in line.split(" ") if word]
        key, value = w if len(w) == 2 else (None, None)
        if key == words.MANIFEST_KEY_LIST_SIZE and read_integer(value, 0, 2**64 - 1, _UNSIGNED) is not None:
            continue
        if key == words.MANIFEST_KEY_LIST_MTIME and read_integer(value, -2**63, 2**63 - 1) is not None:
            continue
        if key == words.MANIFEST_KEY_LIST_SHA256 and _SHA256.fullmatch(value):
            digest = value
            continue
        if key == words.MANIFEST_KEY_RUNS and (count := read_integer(value, 0, 2**64 - 1, _UNSIGNED)) is not None:
            runs = count
            continue
        values = [read_decimal(v) for v in w[1:4]] if len(w) == 5 else [None]
        if len(w) != 5 or w[0] != run_name(len(windows)) or None in values or w[4] not in (words.AIR, words.VACUUM):
            raise fail(words.MANIFEST_UNREADABLE_LINE)
        windows.append((*values, w[4] == words.VACUUM))
    if whole != text:
        raise fail(words.MANIFEST_LAST_LINE_OPEN)
    number += 1
    if number == 1:
        raise fail(words.MANIFEST_EMPTY)
    if not line_list:
        raise fail(words.MANIFEST_NO_LIST)
    if runs is None or runs != len(windows):
        raise fail(words.MANIFEST_RUNS_MISSING)
    return Manifest(line_list, windows, command, linex, digest)


class Outcome:
    """A run's outcome, as its campaign.outcome says: ``run`` (its name, "000012"), ``window``
    ((wlbeg_nm, wlend_nm); 0, 0 when it names none), ``list_sha256`` (the list's digest the run
    vouches for, or ""), ``end`` ("exit", "signal" or "not run"), ``code``, ``wall_seconds``,
    ``lines``, ``sums`` ({"fort.12": (bytes, crc32), ...}; the header's only in outcomes that
    sum it), ``error`` (the first line of the run's standard error, why its files could not be recorded
    when it exited 0, or "") and ``command`` (the
    command the run executed when it was not the campaign's own, or "")."""

    def __init__(self):
        self.run, self.window, self.list_sha256 = "", (0.0, 0.0), ""
        self.end, self.code = words.END_EXIT, 0
        self.wall_seconds = 0.0
        self.lines = 0
        # The line files always; the header only when the outcome sums it (earlier versions did not).
        self.sums = {name: (0, 0) for name in (words.COMPACT_NAME, words.FULL_NAME)}
        self.error = ""
        self.command = ""

    @property
    def done(self):
        # An error with exit 0: the run's files could not be recorded, and it failed.
        return self.end == words.END_EXIT and self.code == 0 and not self.error

    def end_text(self):
        """How the run ended as campaign status writes it: "exit 0", "signal 9", "not run"."""
        return words.END_NOT_RUN_SHOWN if self.end == words.END_NOT_RUN_SHOWN else f"{self.end} {self.code}"


def _read_sum(rest):
    at = rest.find(words.SUM_SEPARATOR)
    if at < 0:
        return None
    size = read_integer(rest[:at], 0, 2**64 - 1, _UNSIGNED)
    crc = read_integer(rest[at + len(words.SUM_SEPARATOR):], 0, 2**32 - 1, _HEX, 16)
    return None if size is None or crc is None else (size, crc)


def parse_outcome(text, path):
    """The Outcome ``text`` writes; DamagedRunError in linex-util's words when it is none."""
    o, have_end = Outcome(), False
    for number, line in _lines(text):
        key, _, rest = line.partition(" ")
        ok = True
        if number == 1:
            ok = line == words.OUTCOME_FIRST_LINE
        elif key == words.OUTCOME_KEY_RUN:
            o.run = rest
        elif key == words.OUTCOME_KEY_WINDOW:
            first, space, second = rest.partition(" ")
            o.window = (read_decimal(first), read_decimal(second))
            ok = bool(space) and None not in o.window
        elif key == words.OUTCOME_KEY_LIST_SHA256:
            o.list_sha256 = rest
            ok = _SHA256.fullmatch(rest) is not None
        elif key == words.OUTCOME_KEY_END:
            have_end = True
            if rest == words.END_NOT_RUN:
                o.end = words.END_NOT_RUN_SHOWN
            elif rest.startswith((words.END_EXIT + " ", words.END_SIGNAL + " ")):
                o.end, _, code = rest.partition(" ")
                o.code = read_integer(code, -2**31, 2**31 - 1)
                ok = o.code is not None
            else:
                ok = False
        elif key == words.OUTCOME_KEY_WALL_SECONDS:
            o.wall_seconds = read_decimal(rest)
            ok = o.wall_seconds is not None
        elif key == words.OUTCOME_KEY_LINES:
            o.lines = read_integer(rest, -2**63, 2**63 - 1)
            ok = o.lines is not None
        elif key in words.SUMMED:
            o.sums[key] = _read_sum(rest)
            ok = o.sums[key] is not None
        elif key == words.OUTCOME_KEY_ERROR:
            o.error = rest
        elif key == words.OUTCOME_KEY_COMMAND:
            o.command = rest
        if not ok:
            raise DamagedRunError([words.DAMAGE_NOT_OUTCOME_LINE.format(file=path, line=number)], path)
    if not have_end:
        raise DamagedRunError([words.DAMAGE_NO_END.format(file=path)], path)
    return o
