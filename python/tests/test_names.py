"""The files of a run are those linex and linex-util check use: FORTnn, then fort.nn."""

import shutil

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
