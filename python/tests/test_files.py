"""What other processes and odd files do to a Run: a cut under it, a run or a repair while it
is open, a run in progress when it opens, a FIFO, a device or a link in place of a file."""

import contextlib
import fcntl
import os
import signal
import struct
import textwrap

import pytest

import linex
from conftest import run_program, run_python

COMPACT = 40  # bytes of a framed compact record
FULL = 232


def test_a_cut_under_an_open_run_does_not_crash_the_interpreter(run_copy):
    """Another process cuts both line files while a Run is open: what was handed out stays,
    what is read later raises, naming the file, and reload() reads what the files hold now."""
    code = textwrap.dedent("""
        import subprocess, sys
        import linex
        run = linex.open_run(sys.argv[1])
        compact = run.compact
        for name in ("fort.12", "fort.14"):
            subprocess.run(["truncate", "-s", "1000", f"{sys.argv[1]}/{name}"], check=True)
        print(len(compact), compact["ispx"].sum() > 0)
        for use in (lambda: run.full["gf"].sum(), lambda: run.lines(), run.reload):
            try:
                use()
            except (linex.RunChangedError, linex.DamagedRunError) as e:
                print(type(e).__name__, str(e).splitlines()[0])
    """)
    result = run_python(code, run_copy)
    assert result.returncode == 0, result.stderr
    compact = run_copy / "fort.12"
    changed = (f"RunChangedError {compact}: changed since the run was read (by another process): "
               "Run.reload() reads it again")
    assert result.stdout.splitlines() == [
        "197 True", changed, changed,
        f"DamagedRunError {run_copy}/fort.14: ends in part of a record: record 5 (byte 928): length word 224 but only "
        "68 bytes follow it"]


def killed_run(directory):
    """What a killed run leaves: part of a record past the compact file's last."""
    with open(directory / "fort.12", "ab") as f:
        f.write((directory / "fort.12").read_bytes()[:COMPACT + 7])


# Each writer of a run directory: (what the directory holds first, the command, the lines after).
WRITERS = {
    "linex": (None, lambda util, linex_program, d: [linex_program], 394),
    "repair": (killed_run, lambda util, linex_program, d: [util, "repair", str(d)], 197),
    "init --force": (None, lambda util, linex_program, d: [util, "init", str(d), "--wlbeg", "500", "--wlend", "520",
                                                            "--resolution", "500000", "--force"], 0),
}


@pytest.fixture(params=list(WRITERS))
def writer(request, util, linex_program, run_copy):
    """A writer of the run directory, ready to run (it must succeed), and the lines it leaves."""
    prepare, command, lines_after = WRITERS[request.param]
    if prepare:
        prepare(run_copy)

    def write():
        ran = run_program(command(util, linex_program, run_copy), cwd=run_copy, check=False)
        assert ran.returncode == 0, ran.stderr
    return write, lines_after


def test_writers_go_on_while_a_run_is_open(run_copy, writer):
    """No lock: linex, repair and init --force work beside an open Run; the Run's next read
    names the file that changed, and reload() reads the run as they left it."""
    write, lines_after = writer
    run = linex.open_run(run_copy, validate=False)
    write()
    with pytest.raises(linex.RunChangedError) as raised:
        run.lines()
    assert raised.value.path == f"{run_copy}/fort.12"
    assert str(raised.value).startswith(f"{run_copy}/fort.12: changed since the run was read")
    run.reload()
    assert len(run) == len(run.lines()) == run.header["NLINES"] == lines_after


@contextlib.contextmanager
def during_read(monkeypatch, action):
    """Runs ``action`` once, after the first block of the full line file is read and before
    it is used: an event inside the read, not a moment."""
    from linex import _framing
    original = _framing.RecordFile.blocks
    pending = [action]

    def blocks(self, *args):
        for item in original(self, *args):
            if pending and self.path.endswith("fort.14"):
                pending.pop()()
            yield item
    monkeypatch.setattr(_framing.RecordFile, "blocks", blocks)
    yield pending
    monkeypatch.setattr(_framing.RecordFile, "blocks", original)


# The writer linex runs the sample's list again: its lines are then in the run twice.
@pytest.mark.filterwarnings("ignore::linex.RepeatedLinesWarning")
def test_writers_go_on_while_a_run_reads(run_copy, writer, monkeypatch):
    """A writer that changes the files while open_run reads them makes it read again; while
    lines() reads, it raises RunChangedError rather than hand out a mix of two states."""
    write, lines_after = writer
    with during_read(monkeypatch, write) as pending:
        run = linex.open_run(run_copy)
        assert not pending
    assert len(run) == len(run.lines()) == run.header["NLINES"] == lines_after


def test_a_run_that_keeps_changing_is_not_opened(run_copy, monkeypatch):
    """A writer at work during every read: open_run gives up after its reads, naming the file."""
    def cut_one_more():
        size = (run_copy / "fort.14").stat().st_size
        os.truncate(run_copy / "fort.14", size - FULL)
        pending.append(cut_one_more)
    with during_read(monkeypatch, cut_one_more) as pending:
        with pytest.raises(linex.RunChangedError) as raised:
            linex.open_run(run_copy)
    assert str(raised.value) == (f"{run_copy}/fort.14: changed while the run was read, 3 times over: a run, a "
                                 "repair or an init is working on it")
    assert (run_copy / "fort.14").stat().st_size == (197 - 3) * FULL


@pytest.mark.parametrize("cut", [FULL, 197 * FULL - 1], ids=["to-one-record", "by-one-byte"])
def test_a_cut_while_lines_reads_raises_run_changed(run_copy, monkeypatch, chunk, cut):
    """Cut short under the read, or only the last byte of what it already read: either way
    the table is not handed out."""
    run = linex.open_run(run_copy)
    with during_read(monkeypatch, lambda: os.truncate(run_copy / "fort.14", cut)):
        with pytest.raises(linex.RunChangedError, match="fort.14: changed while it was read"):
            run.lines()


def descriptors_under(directory):
    """The descriptors of this process open on files under ``directory``."""
    found = []
    for fd in os.listdir("/proc/self/fd"):
        with contextlib.suppress(OSError):
            if os.readlink(f"/proc/self/fd/{fd}").startswith(str(directory)):
                found.append(fd)
    return found


@pytest.mark.filterwarnings("ignore::linex.RepeatedLinesWarning")  # linex runs the sample's list again
def test_no_descriptor_survives_into_a_forked_child(run_copy, linex_program, monkeypatch):
    """A multiprocessing.Pool made while a Run is open, or while it reads, holds none of the
    run's files: linex runs while the Pool lives."""
    import multiprocessing
    fork = multiprocessing.get_context("fork")
    with linex.open_run(run_copy) as run, fork.Pool(2) as pool:
        assert pool.map(descriptors_under, [run_copy] * 2) == [[], []]
        assert run_program([linex_program], cwd=run_copy).returncode == 0
        with pytest.raises(linex.RunChangedError):
            run.lines()
    seen = []

    def fork_a_child():
        parent, child = fork.Pipe()
        process = fork.Process(target=lambda: child.send(descriptors_under(run_copy)))
        process.start()
        seen.append(parent.recv())
        process.join()
    with during_read(monkeypatch, fork_a_child):
        assert len(linex.open_run(run_copy).lines()) == 394
    assert seen == [[]]


def test_a_run_in_progress_is_not_opened(run_copy):
    """While a run holds its lock (here one like linex's, taken by the test), open_run says
    so; lock=False reads the files as they are."""
    fd = os.open(run_copy / "fort.14", os.O_RDWR)
    try:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
        with pytest.raises(linex.RunInProgressError) as raised:
            linex.open_run(run_copy)
        assert str(raised.value).startswith(f"{run_copy}/fort.14: a run is in progress (it is locked by another")
        with linex.open_run(run_copy, lock=False) as run:
            assert len(run.lines()) == 197
    finally:
        os.close(fd)


@contextlib.contextmanager
def deadline(seconds):
    """Raises TimeoutError in whatever waits longer than ``seconds`` (an open or a read of a
    FIFO with no writer would wait for ever)."""
    def expired(signum, frame):
        raise TimeoutError(f"still waiting after {seconds} s")

    previous = signal.signal(signal.SIGALRM, expired)
    signal.alarm(seconds)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def fifo(path):
    path.unlink()
    os.mkfifo(path)


def to_dev_zero(path):
    path.unlink()
    path.symlink_to("/dev/zero")


@pytest.mark.parametrize("name", ["fort.11", "fort.12", "fort.14", "fort.93"])
@pytest.mark.parametrize("replace", [fifo, to_dev_zero], ids=["fifo", "dev-zero"])
def test_what_is_no_regular_file_raises_at_once(run_copy, name, replace):
    replace(run_copy / name)
    with deadline(10), pytest.raises(linex.DamagedRunError, match=f"{name}: not a regular file"):
        linex.open_run(run_copy).line_list()


def test_a_link_to_the_files_is_followed(sample_run, tmp_path):
    """A campaign's run links to its line list; any of the files may be a link."""
    for name in ("fort.11", "fort.12", "fort.14", "fort.93"):
        (tmp_path / name).symlink_to(sample_run / name)
    with linex.open_run(tmp_path) as run:
        assert len(run.lines()) == 197 and len(run.line_list()) == 3019
