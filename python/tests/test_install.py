"""The README's install line works without a package index: the package and its data files
arrive in a fresh virtual environment, which reads a run directory."""

import os
import shutil
import subprocess
import sys

from conftest import REPO


def test_installs_into_a_venv_without_an_index(sample_run, tmp_path):
    source = tmp_path / "src"
    # A copy, so that the build's leftovers stay out of the work tree.
    shutil.copytree(REPO / "python", source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    venv = tmp_path / "venv"
    # pip sees no configuration and no local wheels: only what a fresh Debian machine has.
    env = {k: v for k, v in os.environ.items() if not k.startswith("PIP_")}
    env["PIP_CONFIG_FILE"] = os.devnull
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, env=env)
    install = subprocess.run([str(venv / "bin/pip"), "install", "--no-index", "--no-build-isolation", str(source)],
                             capture_output=True, text=True, env=env)
    assert install.returncode == 0, install.stdout + install.stderr
    read = subprocess.run(
        [str(venv / "bin/python"), "-c",
         "import sys, linex; run = linex.open_run(sys.argv[1]); "
         "print(linex.__file__, len(run.lines()), len(run.line_list()))", str(sample_run)],
        capture_output=True, text=True, cwd=tmp_path, env=env)
    assert read.returncode == 0, read.stderr
    where, lines, packed = read.stdout.split()
    assert where.startswith(str(venv)) and (lines, packed) == ("197", "3019")
