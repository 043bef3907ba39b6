"""Windows of a packed line list, found by bisection: the records of the whole list that fall
in the window, no more, no fewer, and only they are read."""

import numpy as np
import pytest

import linex
from linex import _framing, _line_list


def every_kind_of_list(path, n=3000, seed=11):
    """A sorted list over IWL's whole range (wavelengths up to infinity), with runs of equal
    IWL so that a window's end falls on several records at once."""
    rng = np.random.default_rng(seed)
    records = np.zeros(n, _line_list.PACKED_DTYPE)
    iwl = np.sort(rng.integers(0, 2**31 - 1, n, dtype=np.int64)).astype(np.int32)
    iwl[100:110] = iwl[100]
    records["iwl"] = iwl
    records["ispc"] = rng.integers(-32768, 32768, n)
    for name in ("ixen", "ixgf", "ixd1", "ixd2", "ixd3"):
        records[name] = rng.integers(0, 65536, n)
    records.tofile(path)
    return path


@pytest.fixture(params=["sample", "every-kind"])
def packed(request, sample_run, tmp_path):
    if request.param == "sample":
        return sample_run / "fort.11"
    return every_kind_of_list(tmp_path / "fort.11")


def windows_of(whole):
    """Windows whose ends lie between records, on records (both ends count), on a run of equal
    wavelengths, below, above and around the whole list, and empty ones."""
    w = whole["wavelength_nm"]
    mid = len(w) // 2
    return [
        (w[mid], w[mid + 40]), (np.nextafter(w[mid], 0), np.nextafter(w[mid + 40], np.inf)),
        (np.nextafter(w[mid], np.inf), np.nextafter(w[mid + 40], 0)), (w[100], w[100]), (w[0], w[0]),
        (w[-1], w[-1]), (0.0, np.nextafter(w[0], 0)), (np.nextafter(w[-1], np.inf), np.inf), (0.0, np.inf),
        (-np.inf, w[5]), (w[mid + 40], w[mid]),
    ]


def test_a_window_is_the_whole_list_filtered(packed, chunk):
    whole = linex.read_line_list(packed)
    listed = linex.open_line_list(packed)
    assert len(listed) == len(whole)
    assert listed.range == (whole["wavelength_nm"][0], whole["wavelength_nm"][-1])
    for lo, hi in windows_of(whole):
        expected = whole[(whole["wavelength_nm"] >= lo) & (whole["wavelength_nm"] <= hi)]
        got = linex.read_line_list(packed, window=(lo, hi))
        assert got.dtype == whole.dtype and np.array_equal(got, expected), (lo, hi)
        assert np.array_equal(listed.window(lo, hi), expected), (lo, hi)
    assert np.array_equal(listed.lines(), whole)


def test_only_the_window_is_read(sample_run, monkeypatch):
    """A window of 1 nm reads its records and a few bisection probes of 4 bytes each."""
    read = []
    original = _framing.RecordFile.read_into

    def counted(self, buffer, offset):
        read.append(memoryview(buffer).nbytes)
        return original(self, buffer, offset)
    monkeypatch.setattr(_framing.RecordFile, "read_into", counted)
    window = linex.read_line_list(sample_run / "fort.11", window=(505, 506))
    assert 0 < len(window) < 100
    assert sum(read) == 16 * len(window) + 4 * (len(read) - 1)
    assert len(read) - 1 <= 2 * 13  # two bisections of a list of 3,019 records


def test_a_window_of_a_frame_and_an_unsorted_window(sample_run, tmp_path):
    pytest.importorskip("pandas")
    frame = linex.read_line_list(sample_run / "fort.11", window=(505, 506), as_frame=True)
    whole = linex.read_line_list(sample_run / "fort.11", as_frame=True)
    expected = whole[(whole.wavelength_nm >= 505) & (whole.wavelength_nm <= 506)]
    assert frame.astype({"species": str}).equals(expected.astype({"species": str}))
    records = np.fromfile(sample_run / "fort.11", _line_list.PACKED_DTYPE)
    first = 1500
    records["iwl"][first], records["iwl"][first + 1] = records["iwl"][first + 1], records["iwl"][first]
    records.tofile(tmp_path / "fort.11")
    wavelength = whole.wavelength_nm.iloc[first]
    with pytest.raises(linex.DamagedRunError, match=f"record {first + 2} .* lies below record {first + 1}"):
        linex.read_line_list(tmp_path / "fort.11", window=(wavelength - 0.5, wavelength + 0.5))
    assert len(linex.read_line_list(tmp_path / "fort.11", window=(wavelength + 10, wavelength + 11))) > 0


def test_a_changed_list_raises_until_reloaded(sample_run, tmp_path):
    path = tmp_path / "fort.11"
    path.write_bytes((sample_run / "fort.11").read_bytes())
    listed = linex.open_line_list(path)
    path.write_bytes((sample_run / "fort.11").read_bytes()[:160])
    with pytest.raises(linex.RunChangedError, match="fort.11: changed since the list was opened"):
        listed.window(0, np.inf)
    listed.reload()
    assert len(listed) == len(listed.window(0, np.inf)) == 10
    with pytest.raises(ValueError, match="NaN"):
        listed.window(np.nan, 500)
