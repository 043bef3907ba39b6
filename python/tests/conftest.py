"""Run directories made by the real programs, and linex-util dump's CSV to compare with.

LINEX_UTIL and LINEX name the built linex-util and linex (scripts/test.sh sets them); without
them the programs of build/ are used.
"""

import csv
import io
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))


def _program(variable, default):
    given = os.environ.get(variable)
    path = pathlib.Path(given or REPO / default)
    if not path.is_file():
        if given:
            pytest.fail(f"{variable}={given} is no file")
        pytest.skip(f"{path} is not built (scripts/test.sh builds it and runs these tests)")
    return str(path.resolve())


@pytest.fixture(scope="session")
def util():
    return _program("LINEX_UTIL", "build/tools/linex-util")


@pytest.fixture(scope="session")
def linex_program():
    return _program("LINEX", "build/linex")


def run_program(args, cwd=None, check=True):
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def dump_csv(util, path, kind):
    """The rows of ``linex-util dump PATH --kind KIND --csv``: the column names and the rows."""
    out = run_program([util, "dump", str(path), "--kind", kind, "--csv"]).stdout
    rows = list(csv.reader(io.StringIO(out)))
    return rows[0], rows[1:]


def make_run(util, linex_program, directory, csv_file, *init_args, runs=1):
    """A run directory made as a user makes one: init, pack, then ``runs`` runs of linex."""
    run_program([util, "init", str(directory), *init_args, "--force"])
    run_program([util, "pack", str(csv_file), str(directory / "fort.11")])
    for _ in range(runs):
        run_program([linex_program], cwd=directory)
    return directory


def write_generated_lines(path, count, seed):
    """A CSV line list in pack's shape: ``count`` lines of many species around 400..410 nm, with
    energies, gf and damping over their whole ranges, some damping values empty, some lines not
    selected."""
    rng = np.random.default_rng(seed)
    species = ["1.00", "2.01", "6.00", "8.00", "11.00", "12.01", "14.02", "20.01", "22.00", "22.01", "24.00",
               "26.00", "26.01", "26.04", "26.05", "28.00", "38.01", "56.01", "63.01", "92.02"]
    with open(path, "w") as out:
        out.write("wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n")
        for _ in range(count):
            damp = [f"{10 ** rng.uniform(lo, hi):.4e}" if rng.random() > 0.1 else ""
                    for lo, hi in ((5, 10), (-8, -3), (-10, -6))]
            out.write(f"{rng.uniform(398.5, 411.5):.6f},{rng.choice(species)},{rng.uniform(-9, 3):.3f},"
                      f"{rng.uniform(0, 150000):.3f},{damp[0]},{damp[1]},{damp[2]},"
                      f"{int(rng.random() > 0.05)}\n")


@pytest.fixture(scope="session")
def sample_run(util, linex_program, tmp_path_factory):
    """The README's sample: the bundled line list, window 500..520 nm in air."""
    directory = tmp_path_factory.mktemp("sample")
    return make_run(util, linex_program, directory, REPO / "examples/sample_lines.csv",
                    "--wlbeg", "500", "--wlend", "520", "--resolution", "500000")


@pytest.fixture(scope="session")
def generated_run(util, linex_program, tmp_path_factory):
    """Some thousands of generated lines in vacuum, written by two runs of linex, each of a list
    of its own (one list run twice would repeat its lines, which open_run warns of)."""
    directory = tmp_path_factory.mktemp("generated")
    write_generated_lines(directory / "lines.csv", 3000, seed=18)
    make_run(util, linex_program, directory, directory / "lines.csv",
             "--wlbeg", "400", "--wlend", "410", "--resolution", "300000", "--vacuum")
    write_generated_lines(directory / "more.csv", 3000, seed=19)
    run_program([util, "pack", str(directory / "more.csv"), str(directory / "fort.11"), "--force"])
    run_program([linex_program], cwd=directory)
    return directory


@pytest.fixture
def run_copy(sample_run, tmp_path):
    """A copy of the sample run directory, to damage."""
    directory = tmp_path / "run"
    shutil.copytree(sample_run, directory)
    return directory


@pytest.fixture(params=[8192, 7], ids=["chunk-default", "chunk-7"])
def chunk(request, monkeypatch):
    """Every pass in blocks of the usual size, and in blocks of 7 records on three threads, so
    that block and span boundaries fall inside the files and next to the faults (the sample's
    197 lines make spans of 112 and 85 records), on any machine."""
    from linex import _framing
    assert _framing.CHUNK_RECORDS == 8192
    monkeypatch.setattr(_framing, "CHUNK_RECORDS", request.param)
    if request.param == 7:
        monkeypatch.setattr(_framing, "THREADS", 3)
    return request.param


def run_python(code, *args, timeout=60):
    """``code`` run by this Python in a process of its own, with the package importable, and
    its result: for what could crash or hang the interpreter, which would end the tests."""
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    return subprocess.run([sys.executable, "-c", code, *map(str, args)], capture_output=True, text=True,
                          env=env, timeout=timeout)
