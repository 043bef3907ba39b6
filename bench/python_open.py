"""One timed pass of the Python package over a run directory, for bench/python_open.sh.

    python3 bench/python_open.py DIR [--trace]

Opens and validates DIR (linex.open_run), then computes one column over every line: the full
file's wlout_nm decoded (Run.lines) and its mean. Prints "SECONDS PEAK_BYTES LINES CPU_SECONDS": the wall
time of that work, the tracemalloc peak during it (0 without --trace, which slows Python's own
allocations and so is measured in a run of its own), the number of lines, and the CPU time of
the work (user + system).
"""

import os
import sys
import time
import tracemalloc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import linex  # noqa: E402


def main():
    directory, trace = sys.argv[1], "--trace" in sys.argv[2:]
    if trace:
        tracemalloc.start()
    start, cpu = time.perf_counter(), time.process_time()
    run = linex.open_run(directory)
    wavelengths = run.lines(columns=["wlout_nm"])["wlout_nm"]
    mean = float(wavelengths.mean())
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    peak = tracemalloc.get_traced_memory()[1] if trace else 0
    assert len(wavelengths) == run.header["NLINES"] and mean > 0
    print(f"{seconds:.4f} {peak} {len(wavelengths)} {cpu:.4f}")


if __name__ == "__main__":
    main()
