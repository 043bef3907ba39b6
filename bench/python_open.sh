#!/usr/bin/env bash
# The Python package against linex-util check on a run directory of 4,000,000 lines: opening
# and validating it and computing one column over every line (bench/python_open.py), beside
# check over the same directory, both from a warm page cache (an untimed pass of each first).
# Goals: the package's time at most 2x check's, its tracemalloc peak at most 64 MiB.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (where
# the run directory goes, default a fresh directory in the build directory; about 1.2 GB),
# LINEX_BENCH_RUNS (timed runs of each, default 7), LINEX_BENCH_LINES (default 4000000),
# LINEX_BENCH_KEEP=1 keeps the run directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
runs=${LINEX_BENCH_RUNS:-7}
lines=${LINEX_BENCH_LINES:-4000000}
python=/usr/bin/python3  # Debian's, with Debian's numpy (scripts/install-deps.sh python)

"$root/scripts/install-deps.sh" python
build_bench_targets linex linex-util linex-bench-gen linex-bench-time
util=$build/tools/linex-util
timer=$build/bench/linex-bench-time

make_work_dir "$build" python-bench
dir=$work/run
mkdir -p "$dir"
# Every record selected and of a species, the window over the whole list: one line per record.
"$build/bench/linex-bench-gen" "$dir" --records "$lines" --selected 1 --window whole
(cd "$dir" && "$build/linex" >/dev/null)

"$util" check "$dir" >/dev/null
"$python" "$root/bench/python_open.py" "$dir" >/dev/null
: >"$work/times.check"
: >"$work/times.python"
: >"$work/inside.python"
for ((i = 0; i < runs; i++)); do
  "$timer" "$work/times.check" "$util" check "$dir" >/dev/null
  "$timer" "$work/times.python" "$python" "$root/bench/python_open.py" "$dir" >>"$work/inside.python"
done
"$python" "$root/bench/python_open.py" "$dir" --trace >"$work/trace.python"

check_wall=$(median "$work/times.check" 1)
check_cpu=$(median "$work/times.check" 0)
python_wall=$(median "$work/times.python" 1)
inside=$(median "$work/inside.python" 1)
inside_cpu=$(median "$work/inside.python" 4)
rss=$(median "$work/times.python" 4)
read -r _ peak count _ <"$work/trace.python"
line_bytes=$(($(stat -c %s "$dir/fort.12") + $(stat -c %s "$dir/fort.14")))
{
  echo "lines line_file_bytes check_wall_s check_cpu_s python_process_wall_s python_open_column_s" \
    "python_open_column_cpu_s ratio_to_check tracemalloc_peak_MiB python_rss_KiB"
  echo "$count $line_bytes $check_wall $check_cpu $python_wall $inside $inside_cpu" \
    "$(awk -v a="$inside" -v b="$check_wall" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1048576 }')" "$rss"
} | column -t
echo
echo "medians of $runs runs, alternating. python_open_column_s: linex.open_run (validating both" \
  "line files) and one decoded column over every line, inside the process (wall; _cpu_s: user +" \
  "system); python_process_wall_s adds starting Python and importing numpy. check reads fort.11," \
  "fort.12, fort.14 and fort.93 whole. ratio_to_check: python_open_column_s / check_wall_s."
echo "goals: ratio_to_check <= 2, tracemalloc_peak_MiB <= 64 (the mapped file pages are not Python's)."
