"""Where a run's lines came from: Run.sources() and lines(sources=True) against the command that
reads the same sources file, and the refusals the command makes."""

import csv
import io

import pytest

import linex
from conftest import run_program

# A VALD extract stellar, short layout, with its reference field and References section.
EXTRACT = """\
  5000.00000,  5010.00000,      3,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Damping parameters   Lande  Central
Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'Fe 1',       5001.8630,   3.8810, 1.0, -0.010, 8.270,-5.570, -7.550,  1.400, 0.600, '   1 wl:K07   2 gf:BWL   1 K07   1 K07   1 K07   1 K07   1 K07 Fe'
'Ce 2',       5003.0000,   1.0000, 1.0, -1.000, 8.000,-6.000, -7.500,  1.000, 0.500, '  17 wl:gf:MC  17 gf:gf:MC  17 gf:MC Ce+'
'Fe 1',       5005.7110,   3.8840, 1.0, -0.180, 8.390,-5.480, 382.255,  1.200, 0.550, '   1 wl:K07   2 gf:BWL Fe'
* oscillator strengths were scaled by the solar isotopic ratios.
 References:
  1. K07: Kurucz 2007, Fe lines
  2. BWL: Blackwell et al.
 17. Ce 2: DREAM data
"""


@pytest.fixture
def sourced_run(tmp_path, util, linex_program):
    run = tmp_path / "run"
    run_program([util, "init", str(run), "--wlbeg", "500", "--wlend", "501", "--resolution", "500000"])
    (tmp_path / "star.vald").write_text(EXTRACT)
    (tmp_path / "more.csv").write_text("wavelength_nm,species,loggf,elo_cm1,reference\n500.5,22.00,-2.0,100,X1\n")
    run_program([util, "pack", "star.vald", "more.csv", str(run / "fort.11"), "--force"], cwd=tmp_path)
    run_program([linex_program], cwd=run)
    return run


def command_rows(util, *args):
    out = run_program([util, *map(str, args)]).stdout
    return list(csv.reader(io.StringIO(out)))


def test_sources_and_lines_are_the_commands(util, sourced_run):
    with linex.open_run(sourced_run) as run:
        rows = run.sources()
        frame = run.sources(as_frame=True)
        lines = run.lines(sources=True)
        lines_frame = run.lines(sources=True, as_frame=True)
    header, *expected = command_rows(util, "sources", sourced_run, "--csv")
    assert [[code, text, str(n), quantities] for code, text, n, quantities in rows] == expected
    assert list(frame.columns) == header and frame["reference"].tolist() == [r[0] for r in expected]

    dump_header, *dump_rows = command_rows(util, "dump", sourced_run / "fort.14", "--sources", "--csv")
    added = dump_header[dump_header.index("input"):]
    assert list(lines.dtype.names[-len(added):]) == added
    got = [[str(v) for v in record] for record in lines[added].tolist()]
    assert got == [row[-len(added):] for row in dump_rows]
    assert lines_frame["input_line"].tolist() == [int(row[dump_header.index("input_line")]) for row in dump_rows]


@pytest.mark.filterwarnings("ignore::linex.RepeatedLinesWarning")  # linex runs the same window again
def test_what_cannot_be_told_raises(util, linex_program, sourced_run):
    (sourced_run / "fort.11.sources").rename(sourced_run / "kept")
    with linex.open_run(sourced_run) as run, pytest.raises(linex.SourcesError, match="has no sources file"):
        run.sources()
    (sourced_run / "kept").rename(sourced_run / "fort.11.sources")

    run_program([linex_program], cwd=sourced_run)  # the same window again: records 1 to 4 come before
    with linex.open_run(sourced_run) as run:
        with pytest.raises(linex.SourcesError, match="records 1 to 4 of the full line file cannot be placed"):
            run.sources()
        lines = run.lines(sources=True)
    assert lines["input_line"].tolist()[:4] == [-1] * 4 and lines["input"].tolist()[4] == "star.vald"

    data = bytearray((sourced_run / "fort.11").read_bytes())
    data[4] ^= 1
    (sourced_run / "fort.11").write_bytes(bytes(data))
    with linex.open_run(sourced_run) as run, pytest.raises(linex.SourcesError, match="does not describe"):
        run.lines(sources=True)
