"""The README's install line works without a package index: the package and its data files
arrive in a fresh virtual environment, which reads a run directory, also in a notebook run
headless by nbconvert in a Jupyter kernel of that environment."""

import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import REPO


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """A virtual environment with the package installed as docs/python.md says, and the
    environment its programs run in: pip sees no configuration and no local wheels (only what
    a fresh Debian machine has), Jupyter keeps its files in the test's own directory."""
    top = tmp_path_factory.mktemp("venv")
    source = top / "src"
    # A copy, so that the build's leftovers stay out of the work tree.
    shutil.copytree(REPO / "python", source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PIP_", "JUPYTER", "PYTHONPATH"))}
    env.update(PIP_CONFIG_FILE=os.devnull, JUPYTER_DATA_DIR=str(top / "jupyter"),
               JUPYTER_CONFIG_DIR=str(top / "jupyter-config"), JUPYTER_RUNTIME_DIR=str(top / "jupyter-runtime"),
               IPYTHONDIR=str(top / "ipython"))
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(top / "venv")], check=True, env=env)
    install = subprocess.run([str(top / "venv/bin/pip"), "install", "--no-index", "--no-build-isolation", str(source)],
                             capture_output=True, text=True, env=env)
    return top, env, install


def test_installs_into_a_venv_without_an_index(sample_run, venv):
    top, env, install = venv
    assert install.returncode == 0, install.stdout + install.stderr
    read = subprocess.run(
        [str(top / "venv/bin/python"), "-c",
         "import sys, linex; run = linex.open_run(sys.argv[1]); "
         "print(linex.__file__, len(run.lines()), len(run.line_list()))", str(sample_run)],
        capture_output=True, text=True, cwd=top, env=env)
    assert read.returncode == 0, read.stderr
    where, lines, packed = read.stdout.split()
    assert where.startswith(str(top / "venv")) and (lines, packed) == ("197", "3019")


def notebook(*cells):
    """A notebook of code cells, in nbformat 4, without a kernel of its own named."""
    return {"nbformat": 4, "nbformat_minor": 5, "metadata": {},
            "cells": [{"cell_type": "code", "id": f"cell{i}", "metadata": {}, "execution_count": None,
                       "outputs": [], "source": source} for i, source in enumerate(cells)]}


def test_a_notebook_runs_in_the_venvs_kernel(sample_run, venv):
    """As docs/python.md says: the environment's kernel installed with ipykernel, then the
    notebook executed by nbconvert with that kernel."""
    nbconvert = shutil.which("jupyter-nbconvert")
    top, env, install = venv
    assert install.returncode == 0, install.stdout + install.stderr
    if nbconvert is None or subprocess.run([sys.executable, "-c", "import ipykernel"]).returncode:
        pytest.skip("no jupyter-nbconvert or python3-ipykernel (scripts/install-deps.sh installs them)")
    kernel = subprocess.run([str(top / "venv/bin/python"), "-m", "ipykernel", "install", "--user", "--name", "linex"],
                            capture_output=True, text=True, env=env)
    assert kernel.returncode == 0, kernel.stderr
    path = top / "look.ipynb"
    path.write_text(json.dumps(notebook(
        "import sys, linex\nprint(sys.prefix)",
        f"run = linex.open_run({str(sample_run)!r})\nprint(len(run), run.header['NLINES'])")))
    ran = subprocess.run([nbconvert, "--to", "notebook", "--execute", "--ExecutePreprocessor.kernel_name=linex",
                          "--output", "ran.ipynb", str(path)], capture_output=True, text=True, cwd=top, env=env)
    assert ran.returncode == 0, ran.stderr
    cells = json.loads((top / "ran.ipynb").read_text())["cells"]
    printed = ["".join(output["text"]) for cell in cells for output in cell["outputs"]
               if output.get("name") == "stdout"]
    assert printed == [f"{top / 'venv'}\n", "197 197\n"]
