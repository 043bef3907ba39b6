"""The package's values are those of linex-util dump --csv, column for column, bit for bit."""

import math
from fractions import Fraction

import numpy as np
import pytest

import linex
from conftest import dump_csv, run_program

try:
    import pandas
except ImportError:
    pandas = None


def float32_of(text):
    """The float32 nearest the decimal ``text`` (ties to even), as strtof reads it: the exact
    rational against the float32 values next to the one reached through a float64, which can
    be one off."""
    exact = Fraction(text)
    guess = np.float32(float(text))
    candidates = [np.nextafter(guess, np.float32(-np.inf)), guess, np.nextafter(guess, np.float32(np.inf))]
    candidates = [c for c in candidates if np.isfinite(c)]
    return min(candidates, key=lambda c: (abs(Fraction(float(c)) - exact), int(c.view(np.uint32)) & 1))


def same(text, value):
    """Whether dump's CSV text ``text`` reads back to exactly ``value`` in the value's type, as
    dump promises of every value it prints."""
    if isinstance(value, str):
        return text == value
    if isinstance(value, (int, np.integer)):
        return int(text) == int(value)
    if np.isnan(value):
        return text in ("nan", "-nan")
    if np.isinf(value):
        return float(text) == float(value)
    if isinstance(value, np.float32):
        read = float32_of(text)
        return read.view(np.uint32) == value.view(np.uint32)
    return float(text) == float(value) and math.copysign(1, float(text)) == math.copysign(1, float(value))


def columns_of(table):
    """The columns of a structured array or a DataFrame (its index too) by name, each as an
    array, stored texts escaped as dump escapes them."""
    if isinstance(table, np.ndarray):
        return {name: linex.escaped_text(table[name]) if table.dtype[name].kind == "S" else table[name]
                for name in table.dtype.names}
    columns = {name: table.index.get_level_values(name).to_numpy() for name in table.index.names}
    columns.update({name: table[name].to_numpy() for name in table.columns})
    return columns


def assert_table_equals_dump(table, names, rows):
    """``table`` (a structured array, or a DataFrame with its index first) has dump's columns in
    dump's order and its values."""
    columns = columns_of(table)
    assert list(columns) == names
    assert all(len(values) == len(rows) for values in columns.values())
    for i, row in enumerate(rows):
        for name, text in zip(names, row):
            value = columns[name][i]
            assert same(text, value), f"record {i + 1}, column {name}: dump {text!r}, package {value!r}"


@pytest.fixture(params=["sample_run", "generated_run"])
def run_dir(request):
    return request.getfixturevalue(request.param)


def test_lines_equal_dump_full(util, run_dir, chunk):
    run = linex.open_run(run_dir)
    names, rows = dump_csv(util, run_dir / "fort.14", "full")
    assert len(rows) == run.header["NLINES"] > 100
    assert_table_equals_dump(run.lines(), names, rows)


def test_record_arrays_equal_dump(util, run_dir):
    """.compact and .full carry the stored values under dump's names (all but 'record')."""
    run = linex.open_run(run_dir)
    names, rows = dump_csv(util, run_dir / "fort.12", "compact")
    assert_table_equals_dump(run.compact, names[1:], [row[1:] for row in rows])
    assert [int(row[0]) for row in rows] == list(range(1, len(run.compact) + 1))
    stored = [name for name in run.full.dtype.names if name not in ("text64", "tag")]
    names, rows = dump_csv(util, run_dir / "fort.14", "full")
    columns = [names.index(name) for name in stored]
    assert_table_equals_dump(run.full[stored], stored, [[row[c] for c in columns] for row in rows])


def test_header_equals_dump(util, run_dir):
    run = linex.open_run(run_dir)
    _, rows = dump_csv(util, run_dir / "fort.93", "header")
    assert list(run.header) == [field for _, field, _ in rows]
    for _, field, text in rows:
        assert same(text, run.header[field]), field
    with pytest.raises(TypeError):
        run.header["NLINES"] = 0


def test_line_list_equals_dump(util, run_dir, chunk):
    names, rows = dump_csv(util, run_dir / "fort.11", "list")
    assert_table_equals_dump(linex.read_line_list(run_dir / "fort.11"), names, rows)


def test_line_list_of_every_kind_of_record(util, tmp_path):
    """Packed records that no pack makes, over each field's whole range: species rows without a
    species ("k=N"), unselected records, value indexes 0 (zero) and above the defined table (up
    to infinity)."""
    rng = np.random.default_rng(7)
    n = 4000
    records = np.zeros(n, linex._line_list.PACKED_DTYPE)
    records["iwl"] = np.sort(rng.integers(0, 2**31 - 1, n, dtype=np.int64)).astype(np.int32)
    records["ispc"] = rng.integers(-32768, 32768, n)
    records["ispc"][:3] = [-32768, 32767, 0]
    for name in ("ixen", "ixgf", "ixd1", "ixd2", "ixd3"):
        records[name] = rng.integers(0, 65536, n)
        records[name][:3] = [0, 65535, 32768]
    path = tmp_path / "fort.11"
    records.tofile(path)
    names, rows = dump_csv(util, path, "list")
    assert_table_equals_dump(linex.read_line_list(path), names, rows)


def test_texts_and_species_as_dump_writes_them(util, run_copy):
    """Labels with bytes outside printable ASCII, a backslash and a trailing NUL (which no run
    writes), and species indexes of every kind: an element's stage, a special species (Z.99),
    one that no species has, and ones outside the table."""
    data = bytearray((run_copy / "fort.14").read_bytes())
    fields = linex._lines.FULL_DTYPE.fields
    stride = linex._lines.FULL_DTYPE.itemsize
    text64, ispx = fields["text64"][1], fields["ispx"][1]

    def patch(record, offset, raw):
        data[record * stride + offset:record * stride + offset + len(raw)] = raw

    patch(1, text64, b"Fe\\\x00\xe9\x7f")
    patch(2, text64 + 63, b"\x00")
    species = [(152, "Fe II"), (299, "Ca VII"), (240, "40.99"), (0, "ISPX 0"), (3, "ISPX 3"), (-5, "ISPX -5"),
               (2**31 - 1, "ISPX 2147483647")]
    for record, (value, _) in enumerate(species, start=3):
        patch(record, ispx, value.to_bytes(4, "little", signed=True))
    (run_copy / "fort.14").write_bytes(bytes(data))
    names, rows = dump_csv(util, run_copy / "fort.14", "full")
    assert [row[-1] for row in rows[3:3 + len(species)]] == [name for _, name in species]
    run = linex.open_run(run_copy, validate=False)
    lines = run.lines()
    assert linex.escaped_text(lines["text64"])[1].startswith("Fe\\x5c\\x00\\xe9\\x7f ")
    assert linex.escaped_text(lines["text64"])[2].endswith(" \\x00")
    assert_table_equals_dump(lines, names, rows)
    if pandas is not None:
        assert_table_equals_dump(run.lines(as_frame=True), names, rows)


def test_frames_and_column_choice(util, sample_run):
    pandas = pytest.importorskip("pandas")
    run = linex.open_run(sample_run)
    frame = run.lines(as_frame=True)
    assert frame.index.name == "record" and "record" not in frame.columns
    for name in ("text64", "tag", "species"):
        assert isinstance(frame[name].dtype, pandas.CategoricalDtype), name
    assert_table_equals_dump(frame, *dump_csv(util, sample_run / "fort.14", "full"))
    assert (frame.species == "Fe II").sum() == (run.lines()["species"] == "Fe II").sum() > 0
    packed = linex.read_line_list(sample_run / "fort.11", as_frame=True)
    assert_table_equals_dump(packed, *dump_csv(util, sample_run / "fort.11", "list"))
    chosen = run.lines(columns=["gf", "wlout_nm"])
    assert chosen.dtype.names == ("wlout_nm", "gf")
    assert (chosen["gf"] == run.lines()["gf"]).all()
    assert list(run.lines(columns=["species"], as_frame=True).columns) == ["species"]
    with pytest.raises(KeyError, match="wavelength"):
        run.lines(columns=["wavelength"])


def test_arrays_are_read_only(sample_run):
    run = linex.open_run(sample_run)
    with pytest.raises(ValueError):
        run.full["gf"][0] = 1.0
    with pytest.raises(ValueError):
        run.compact["ispx"][0] = 1


def test_empty_run(util, tmp_path):
    """A run directory before its first run: an empty line list is read too."""
    run_program([util, "init", str(tmp_path), "--wlbeg", "500", "--wlend", "501", "--resolution", "1000"])
    (tmp_path / "fort.11").write_bytes(b"")
    run = linex.open_run(tmp_path)
    assert len(run) == len(run.compact) == 0 and run.header["NLINES"] == 0
    lines = run.lines()
    assert len(lines) == 0
    assert list(lines.dtype.names) == dump_csv(util, tmp_path / "fort.14", "full")[0]
    packed = run.line_list()
    assert len(packed) == 0 and list(packed.dtype.names) == dump_csv(util, tmp_path / "fort.11", "list")[0]


def test_column_meanings_are_dumps(util):
    help_text = run_program([util, "dump", "--help"]).stdout
    assert help_text.endswith(linex.COLUMN_HELP)
    assert linex.COLUMNS["full"]["wlout_nm"].startswith("the line's wavelength as the run works: in air")
    assert "NLINES" in linex.HEADER_FIELDS


@pytest.mark.parametrize("kind, decoder", [("list", "_line_list"), ("full", "_lines")])
def test_decoders_make_every_derivation_dump_names(kind, decoder):
    # A derivation dump gained, and the package does not make, would leave a column unfilled.
    from importlib import import_module
    from linex import _layout
    named = {derivation for _, derivation, _ in _layout.DERIVATIONS[kind]}
    assert named <= import_module(f"linex.{decoder}").DERIVATIONS_DECODED
    assert [name for name, _, _ in _layout.DERIVATIONS[kind]] == list(linex.COLUMNS[kind])
