"""A campaign as linex-util lays it out and runs it: its status is campaign status --csv, its
lines the concatenation of its done runs' lines, each run a Run; runs whose files or outcome
are damaged say so without hanging or filling memory."""

import contextlib
import csv
import fcntl
import io
import os
import re
import shutil
import struct

import numpy as np
import pytest

import linex
from conftest import REPO, run_program
from test_files import deadline
from test_tables import assert_table_is_array
from test_values import same

RUNS = 5


@pytest.fixture(scope="session")
def campaign_dir(util, linex_program, tmp_path_factory):
    """Five windows of the sample list: runs 0 and 1 done, run 2 failed (its command exits 3),
    runs 3 and 4 not started."""
    top = tmp_path_factory.mktemp("campaign")
    run_program([util, "pack", str(REPO / "examples/sample_lines.csv"), str(top / "lines.bin")])
    directory = top / "c"
    command = f'if [ "$LINEX_CAMPAIGN_RUN" = 000002 ]; then echo "no such step" >&2; exit 3; fi; exec {linex_program}'
    run_program([util, "campaign", "init", str(directory), "--list", str(top / "lines.bin"), "--wlbeg", "500",
                 "--wlend", "510", "--step", "2", "--resolution", "300000", "--command", command])
    (top / "runs").write_text("000000\n000001\n000002\n")
    ran = run_program([util, "campaign", "run", str(directory), "--runs", str(top / "runs")], check=False)
    assert ran.returncode == 1 and "1 failed" in ran.stdout + ran.stderr, ran.stdout + ran.stderr
    return directory


@pytest.fixture
def campaign_copy(campaign_dir, tmp_path):
    directory = tmp_path / "c"
    shutil.copytree(campaign_dir, directory, symlinks=True)
    return directory


@contextlib.contextmanager
def claim(directory, k, name="campaign.lock"):
    """Run k's claim held, as a worker holds it while the run is in progress (with ``name``
    fort.93, the run lock a linex started by hand holds)."""
    fd = os.open(directory / "runs" / f"{k:06d}" / name, os.O_RDWR)
    try:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
        yield
    finally:
        os.close(fd)


def assert_status_equals_cli(util, directory, status, verify=False):
    """``status`` holds the rows of linex-util campaign status --csv (with ``verify``, --verify
    --csv), value for value."""
    out = run_program([util, "campaign", "status", str(directory), "--csv"] + (["--verify"] if verify else []),
                      check=False).stdout
    names, *rows = list(csv.reader(io.StringIO(out)))
    assert list(status.dtype.names) == names
    assert len(status) == len(rows)
    for mine, row in zip(status, rows):
        texts = dict(zip(names, row))
        assert texts["run"] == f"{mine['run']:06d}"
        assert same(texts["wlbeg_nm"], mine["wlbeg_nm"]) and same(texts["wlend_nm"], mine["wlend_nm"])
        assert (texts["state"], texts["end"], texts["error"]) == (mine["state"], mine["end"], mine["error"]), row
        assert texts["wall_seconds"] == ("" if np.isnan(mine["wall_seconds"]) else f"{mine['wall_seconds']:.3f}")
        assert texts["lines"] == ("" if mine["lines"] < 0 else str(mine["lines"]))


def test_status_is_campaign_status_csv(util, campaign_dir):
    campaign = linex.open_campaign(campaign_dir)
    assert len(campaign) == RUNS
    assert campaign.command.startswith('if [ "$LINEX_CAMPAIGN_RUN" = 000002 ]')
    with claim(campaign_dir, 4), claim(campaign_dir, 3, "fort.93"):
        status = campaign.status
        assert_status_equals_cli(util, campaign_dir, status)
    assert list(status["state"]) == ["done", "done", "failed", "running", "running"]
    assert list(status["wlbeg_nm"]) == [500, 502, 504, 506, 508]
    failed = status[2]
    assert (failed["end"], failed["error"], failed["lines"]) == ("exit 3", "no such step", 0)
    for k in (0, 1):
        assert status["lines"][k] == len(campaign.run(k)) > 0
    assert list(campaign.verify()["state"]) == ["done", "done", "failed", "pending", "pending"]


def test_lines_are_the_done_runs_one_after_the_other(campaign_dir):
    campaign = linex.open_campaign(campaign_dir)
    for runs in (None, [1, 0, 2]):
        lines = campaign.lines(runs=runs)
        expected = [campaign.run(k).lines() for k in (runs or [0, 1])]
        assert lines.dtype.names == ("run",) + expected[0].dtype.names
        assert list(lines["run"]) == [k for k, e in zip(runs or [0, 1], expected) for _ in e]
        assert (lines[list(expected[0].dtype.names)] == np.concatenate(expected)).all()
    chosen = campaign.lines(columns=["species", "gf"], runs=[1])
    assert chosen.dtype.names == ("run", "gf", "species")
    assert (chosen["species"] == campaign.run(1).lines()["species"]).all()
    with pytest.raises(IndexError):
        campaign.lines(runs=[RUNS])
    with pytest.raises(ValueError, match="more than once"):
        campaign.lines(runs=[0, 0])


def test_a_campaigns_lines_as_a_table(campaign_dir):
    pytest.importorskip("astropy")
    campaign = linex.open_campaign(bytes(campaign_dir))
    assert_table_is_array(campaign.lines(as_table=True), campaign.lines(), "full")


def test_lines_as_a_frame_are_the_runs_frames(campaign_dir):
    pandas = pytest.importorskip("pandas")
    campaign = linex.open_campaign(campaign_dir)
    frame = campaign.lines(as_frame=True)
    assert frame.index.names == ["run", "record"]
    assert list(frame.index.unique(level="run")) == [0, 1]
    for k in (0, 1):
        pandas.testing.assert_frame_equal(frame.xs(k, level="run"), campaign.run(k).lines(as_frame=True),
                                          check_categorical=False)


def cut_compact(run):
    with open(run / "fort.12", "r+b") as f:
        f.truncate(40)


def flip_a_byte(run):
    data = bytearray((run / "fort.14").read_bytes())
    data[-10] ^= 1
    (run / "fort.14").write_bytes(bytes(data))


def replace_outcome(how):
    def damage(run):
        outcome = run / "campaign.outcome"
        outcome.unlink()
        how(outcome)
    return damage


def copy_run(source):
    """Run ``source``'s files over run 1's, as cp -a runs/00000S/. runs/000001/ copies them."""
    def damage(run):
        for entry in (run.parent / source).iterdir():
            if entry.name != "fort.11":
                shutil.copy2(entry, run / entry.name)
    return damage


def edit_outcome(old, new):
    def damage(run):
        outcome = run / "campaign.outcome"
        text = outcome.read_text()
        assert old in text
        outcome.write_text(text.replace(old, new, 1))
    return damage


def other_list_digest(run):
    outcome = run / "campaign.outcome"
    outcome.write_text(re.sub(r"\nlist_sha256 [0-9a-f]{64}\n", "\nlist_sha256 " + "0" * 64 + "\n", outcome.read_text()))


def older_outcome(run):
    """The outcome as campaigns wrote it before outcomes named the list and summed the header."""
    outcome = run / "campaign.outcome"
    outcome.write_text(re.sub(r"\n(list_sha256|fort\.93) [^\n]*", "", outcome.read_text()))
    (run / "fort.93").write_bytes(b"")


def flip_a_header_byte(run):
    data = bytearray((run / "fort.93").read_bytes())
    data[100] ^= 1
    (run / "fort.93").write_bytes(bytes(data))


def add_error(run):
    outcome = run / "campaign.outcome"
    outcome.write_text(outcome.read_text() + "error cannot read fort.14: No such file or directory\n")


def plain_file(run):
    shutil.rmtree(run)
    run.write_text("notes")


# (name, damage to run 1 (done), the state of .status, of .verify())
DAMAGE = [
    ("run 0 copied over it", copy_run("000000"), "damaged", "damaged"),
    ("outcome of another window", edit_outcome("window 502 504", "window 502 503"), "damaged", "damaged"),
    ("outcome of another list", other_list_digest, "damaged", "damaged"),
    ("header emptied", lambda run: (run / "fort.93").write_bytes(b""), "damaged", "damaged"),
    ("header gone", lambda run: (run / "fort.93").unlink(), "damaged", "damaged"),
    ("a header byte changed", flip_a_header_byte, "done", "damaged"),
    ("an older outcome, its header not summed", older_outcome, "done", "done"),
    ("an error with exit 0", add_error, "failed", "failed"),
    ("run directory gone", shutil.rmtree, "damaged", "damaged"),
    ("run directory a plain file", plain_file, "damaged", "damaged"),
    ("garbage outcome", replace_outcome(lambda p: p.write_text("linex-util campaign outcome 1\nend exit x\n")),
     "damaged", "damaged"),
    ("outcome of random bytes", replace_outcome(lambda p: p.write_bytes(os.urandom(200))), "damaged", "damaged"),
    ("line file cut", cut_compact, "damaged", "damaged"),
    ("line file emptied", lambda run: (run / "fort.12").write_bytes(b""), "damaged", "damaged"),
    ("line file gone", lambda run: (run / "fort.14").unlink(), "damaged", "damaged"),
    ("line file a link", lambda run: (run / "fort.14").rename(run / "kept") or (run / "fort.14").symlink_to("kept"),
     "damaged", "damaged"),
    ("a byte changed", flip_a_byte, "done", "damaged"),
    ("outcome a FIFO", replace_outcome(os.mkfifo), "damaged", "damaged"),
    ("outcome /dev/zero", replace_outcome(lambda p: p.symlink_to("/dev/zero")), "damaged", "damaged"),
    ("outcome too large", replace_outcome(lambda p: p.write_text("linex-util campaign outcome 1\n" + "x" * 70000)),
     "damaged", "damaged"),
]


@pytest.mark.parametrize("damage, state, verified", [d[1:] for d in DAMAGE], ids=[d[0] for d in DAMAGE])
def test_damaged_runs_say_so(util, campaign_copy, damage, state, verified):
    damage(campaign_copy / "runs" / "000001")
    campaign = linex.open_campaign(campaign_copy)
    with deadline(20):
        status, checked = campaign.status, campaign.verify()
    assert (status["state"][1], checked["state"][1]) == (state, verified)
    assert list(status["state"][[0, 2, 3, 4]]) == ["done", "failed", "pending", "pending"]
    assert bool(checked["error"][1]) == (verified != "done")  # what is wrong
    if state != "done":
        assert list(np.unique(campaign.lines()["run"])) == [0]
    assert_status_equals_cli(util, campaign_copy, status)
    assert_status_equals_cli(util, campaign_copy, checked, verify=True)


def test_a_campaign_that_is_none(tmp_path, campaign_copy):
    with pytest.raises(FileNotFoundError, match="holds no campaign"):
        linex.open_campaign(tmp_path)
    manifest = campaign_copy / "campaign.manifest"
    manifest.write_text(manifest.read_text().replace("runs 5", "runs 6"))
    with pytest.raises(linex.DamagedRunError, match="the runs are not all there"):
        linex.open_campaign(campaign_copy)
    manifest.write_text(manifest.read_text().replace("runs 6", "runs 5"))
    (campaign_copy / "campaign.relayout").write_text("")
    with pytest.raises(linex.DamagedRunError, match="init --force' of .* was stopped before it completed"):
        linex.open_campaign(campaign_copy)
    (campaign_copy / "campaign.relayout").unlink()
    manifest.unlink()
    os.mkfifo(manifest)
    with deadline(10), pytest.raises(linex.DamagedRunError, match="not a regular file"):
        linex.open_campaign(campaign_copy)


def test_campaign_run_goes_on_while_its_run_is_open(util, campaign_copy, tmp_path):
    """An open Run of a pending run is no run in progress: campaign run runs it, and the Run's
    next read says the files changed."""
    (tmp_path / "share").write_text("000003\n")
    campaign = linex.open_campaign(campaign_copy)
    with campaign.run(3) as run:
        ran = run_program([util, "campaign", "run", str(campaign_copy), "--runs", str(tmp_path / "share")],
                          check=False)
        assert ran.returncode == 0, ran.stdout + ran.stderr
        with pytest.raises(linex.RunChangedError):
            run.lines()
        run.reload()
        assert len(run) == len(run.lines()) > 0
    assert campaign.status["state"][3] == "done"
