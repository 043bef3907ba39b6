"""The files of a run are those linex and linex-util check use: FORTnn, then fort.nn."""

import os
import shutil

import pytest

import linex
from conftest import run_program


def test_fortnn_names_the_files_as_for_check(util, sample_run, tmp_path, monkeypatch):
    run_dir = tmp_path / "run"
    home = tmp_path / "home"
    (home / "lines").mkdir(parents=True)
    run_dir.mkdir()
    shutil.copy(sample_run / "fort.11", tmp_path / "list.bin")
    shutil.copy(sample_run / "fort.12", run_dir / "compact.bin")
    shutil.copy(sample_run / "fort.14", home / "lines" / "full.bin")
    shutil.copy(sample_run / "fort.93", run_dir / "fort.93")
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.setenv("FORT11", f" {tmp_path}/list.bin ")  # absolute, blanks around it
    monkeypatch.setenv("FORT12", "  compact.bin")           # relative: in the run directory
    monkeypatch.setenv("FORT14", "~/lines/full.bin")         # from HOME
    monkeypatch.delenv("FORT93", raising=False)              # fort.93
    run = linex.open_run(str(run_dir))
    assert dict(run.files) == {
        "line_list": f"{tmp_path}/list.bin",
        "compact": f"{run_dir}/compact.bin",
        "full": f"{home}/lines/full.bin",
        "header": f"{run_dir}/fort.93",
    }
    out = run_program([util, "check", str(run_dir)]).stdout
    for path in run.files.values():
        assert f"ok       {path}: " in out, path
    assert len(run) == 197 and len(run.line_list()) == 3019


def test_names_given_to_open_run_take_precedence(sample_run, tmp_path, monkeypatch):
    shutil.copy(sample_run / "fort.14", tmp_path / "f14")
    monkeypatch.setenv("FORT14", "elsewhere")
    run = linex.open_run(sample_run, full=tmp_path / "f14", compact=sample_run / "fort.12")
    assert run.files["full"] == str(tmp_path / "f14")
    assert run.files["compact"] == str(sample_run / "fort.12")
    assert run.files["header"] == f"{sample_run}/fort.93"
    assert len(run) == 197


def test_the_working_directory_by_default(sample_run, monkeypatch):
    monkeypatch.chdir(sample_run)
    run = linex.open_run()
    assert run.files["full"] == "./fort.14" and len(run) == 197


class Given:
    """A path-like object of the caller's own."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


PATH_FORMS = [str, lambda p: bytes(p), lambda p: Given(str(p)), lambda p: Given(bytes(p))]


@pytest.mark.parametrize("form", PATH_FORMS, ids=["str", "bytes", "pathlike-str", "pathlike-bytes"])
def test_paths_as_bytes_or_any_pathlike(sample_run, tmp_path, form):
    """Every path the package takes, as str, bytes or os.PathLike (a Path is the fixtures')."""
    run = linex.open_run(form(sample_run), full=form(sample_run / "fort.14"))
    assert run.files["full"] == f"{sample_run}/fort.14" and len(run) == 197
    assert len(linex.read_line_list(form(sample_run / "fort.11"))) == 3019
    assert len(linex.open_line_list(form(sample_run / "fort.11"))) == 3019


def test_a_name_that_is_no_utf8_reads_back(sample_run, tmp_path):
    directory = tmp_path / "run-\udcff"  # the byte 0xff, as os.fsdecode gives it
    shutil.copytree(sample_run, directory)
    assert len(linex.open_run(os.fsencode(directory))) == 197


@pytest.mark.parametrize("wrong", [7, None, ["run"]])
def test_what_is_no_path_raises_type_error(wrong):
    with pytest.raises(TypeError):
        linex.open_run(wrong)
