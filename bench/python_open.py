"""One timed pass of the Python package over a run directory, for bench/python_open.sh.

    python3 bench/python_open.py DIR [--trace] [--what column|all|frame|touch] [--bytes N]
    python3 bench/python_open.py LIST --what window

Opens and validates DIR (linex.open_run), then decodes the full line file: ``column`` (the
default) one column, wlout_nm, and its mean; ``all`` every column (Run.lines()); ``frame``
every column as a pandas DataFrame (Run.lines(as_frame=True)); ``touch`` none of that, but
allocates N bytes (--bytes, the size of the table of every column) and writes to each of its
pages: what any table of that size costs a fresh process before a value is in it. Prints "SECONDS PEAK_BYTES LINES
CPU_SECONDS RESULT_BYTES": the wall time of that work, the tracemalloc peak during it (0 without
--trace, which slows Python's own allocations and so is measured in a run of its own), the
number of lines, the CPU time of the work (user + system), and the size of what it returns (the
array's nbytes, or the frame's memory_usage with its index). ``window`` reads 500..501 nm of
the packed list LIST (read_line_list(LIST, window=...)) nine times in one process and prints
the median read in the same form.
"""

import os
import sys
import time
import tracemalloc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import linex  # noqa: E402
import numpy as np  # noqa: E402


def decode(run, what):
    """The work timed, and the size of what it returns in bytes."""
    if what == "column":
        wavelengths = run.lines(columns=["wlout_nm"])["wlout_nm"]
        assert float(wavelengths.mean()) > 0
        return len(wavelengths), wavelengths.nbytes
    if what == "all":
        lines = run.lines()
        return len(lines), lines.nbytes
    frame = run.lines(as_frame=True)
    return len(frame), int(frame.memory_usage(index=True).sum())


def touch(size):
    """A fresh array of ``size`` bytes, one byte written in each page."""
    memory = np.empty(size, np.uint8)
    memory[::4096] = 1
    return memory.nbytes


def window(path):
    """1 nm of the packed list ``path`` (500..501 nm), found by bisection: the medians of 9
    reads, as SECONDS 0 RECORDS CPU_SECONDS BYTES."""
    times = []
    for _ in range(9):
        start, cpu = time.perf_counter(), time.process_time()
        lines = linex.read_line_list(path, window=(500, 501))
        times.append((time.perf_counter() - start, time.process_time() - cpu))
    wall, cpu = sorted(times)[len(times) // 2]
    print(f"{wall:.6f} 0 {len(lines)} {cpu:.6f} {lines.nbytes}")


def main():
    directory, trace = sys.argv[1], "--trace" in sys.argv[2:]
    what = sys.argv[sys.argv.index("--what") + 1] if "--what" in sys.argv else "column"
    if what == "window":
        window(directory)
        return
    if what == "touch":
        start, cpu = time.perf_counter(), time.process_time()
        size = touch(int(sys.argv[sys.argv.index("--bytes") + 1]))
        print(f"{time.perf_counter() - start:.4f} 0 0 {time.process_time() - cpu:.4f} {size}")
        return
    if what == "frame":
        import pandas  # noqa: F401  (imported before the clock starts, as numpy is)
    if trace:
        tracemalloc.start()
    start, cpu = time.perf_counter(), time.process_time()
    with linex.open_run(directory) as run:
        lines, result_bytes = decode(run, what)
        assert lines == run.header["NLINES"]
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    peak = tracemalloc.get_traced_memory()[1] if trace else 0
    print(f"{seconds:.4f} {peak} {lines} {cpu:.4f} {result_bytes}")


if __name__ == "__main__":
    main()
