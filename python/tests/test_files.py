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
    """Another process cuts both line files while a Run is open without a lock (a plain
    truncate heeds no lock): what was handed out stays, what is read later raises."""
    code = textwrap.dedent("""
        import subprocess, sys
        import linex
        run = linex.open_run(sys.argv[1], lock=False)
        compact = run.compact
        for name in ("fort.12", "fort.14"):
            subprocess.run(["truncate", "-s", "1000", f"{sys.argv[1]}/{name}"], check=True)
        print(len(compact), compact["ispx"].sum() > 0)
        for use in (lambda: run.full["gf"].sum(), lambda: run.lines()):
            try:
                use()
            except linex.DamagedRunError as e:
                print(e)
    """)
    result = run_python(code, run_copy)
    assert result.returncode == 0, result.stderr
    full = run_copy / "fort.14"
    assert result.stdout.splitlines() == ["197 True", f"{full}: the file shrank while being read",
                                          f"{full}: the file shrank while being read"]


def test_repair_and_linex_refuse_while_a_run_is_open(util, linex_program, run_copy):
    with open(run_copy / "fort.12", "ab") as f:
        f.write((run_copy / "fort.12").read_bytes()[:COMPACT + 7])  # what a killed run leaves
    with linex.open_run(run_copy, validate=False) as run:
        repair = run_program([util, "repair", str(run_copy)], check=False)
        assert (repair.returncode, repair.stderr) == (
            1, f"linex-util repair: cannot repair {run_copy}: a run is in progress ({run_copy}/fort.12 is locked by "
               "another process); nothing changed\n")
        ran = run_program([linex_program], cwd=run_copy, check=False)
        assert ran.returncode != 0
        assert "severe (269): An other process has this file locked" in ran.stderr
        assert len(run.lines()) == 197
    assert run.closed
    assert run_program([util, "repair", str(run_copy)]).stdout.startswith(f"cut {run_copy}/fort.12 from")
    # close() releases it as well; a second Run may be open beside the first (both only read).
    first, second = linex.open_run(run_copy), linex.open_run(run_copy)
    first.close()
    assert run_program([util, "repair", str(run_copy)], check=False).returncode == 1
    second.close()
    assert run_program([util, "repair", str(run_copy)]).returncode == 0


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
