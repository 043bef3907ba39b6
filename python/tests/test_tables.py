"""Tables with units: astropy QTables of a run's lines, a packed list and a campaign's lines
carry each column's unit and description, with the values of the arrays."""

import sys

import numpy as np
import pytest

import linex
from linex import _units


def test_every_unit_is_one_astropy_reads_and_names_a_column():
    u = pytest.importorskip("astropy.units")
    assert set(_units.UNITS) == {"list", "compact", "full"}
    for kind, units in _units.UNITS.items():
        names = dict(linex.COLUMNS[kind])
        for name, unit in units.items():
            assert name in names, (kind, name)
            assert u.Unit(unit, parse_strict="raise").physical_type != "dimensionless", (kind, name)


def assert_table_is_array(qtable, array, kind):
    """``qtable`` holds the columns of ``array`` in its order, with their values (texts escaped
    as dump writes them), units and descriptions."""
    u = pytest.importorskip("astropy.units")
    assert qtable.colnames == list(array.dtype.names)
    for name in array.dtype.names:
        column = qtable[name]
        expected = linex.escaped_text(array[name]) if array.dtype[name].kind == "S" else array[name]
        unit = _units.UNITS[kind].get(name)
        if unit is None:
            assert not isinstance(column, u.Quantity), name
            values = np.asarray(column)
        else:
            assert column.unit == u.Unit(unit), name
            values = column.value
        assert values.dtype == expected.dtype, name
        assert np.array_equal(values, expected, equal_nan=values.dtype.kind == "f"), name
        assert column.info.description == linex.COLUMNS[kind].get(name, _units.RUN_DESCRIPTION), name


def test_lines_and_a_line_list_as_tables(sample_run):
    pytest.importorskip("astropy")
    run = linex.open_run(sample_run)
    table = run.lines(as_table=True)
    assert_table_is_array(table, run.lines(), "full")
    assert table["wlout_nm"].to("um")[0].value == pytest.approx(run.lines()["wlout_nm"][0] / 1000)
    assert table["species"].dtype.kind == "U" and table["tag"][0] == "K   "
    assert run.lines(columns=["gf", "wlout_nm"], as_table=True).colnames == ["wlout_nm", "gf"]
    path = sample_run / "fort.11"
    assert_table_is_array(linex.read_line_list(path, as_table=True), linex.read_line_list(path), "list")
    window = linex.open_line_list(path).window(505, 506, as_table=True)
    assert_table_is_array(window, linex.read_line_list(path, window=(505, 506)), "list")



def test_without_astropy_as_table_says_what_to_install(sample_run, monkeypatch):
    for name in ("astropy", "astropy.table", "astropy.units"):
        monkeypatch.setitem(sys.modules, name, None)
    for read in (lambda: linex.open_run(sample_run).lines(as_table=True),
                 lambda: linex.read_line_list(sample_run / "fort.11", as_table=True)):
        with pytest.raises(ImportError, match=r"as_table=True needs astropy \(Debian: apt-get install python3-astropy\)"):
            read()
