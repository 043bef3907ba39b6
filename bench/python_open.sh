#!/usr/bin/env bash
# The Python package against linex-util check on a run directory of 4,000,000 lines: opening
# and validating it and decoding the full line file (bench/python_open.py) into one column,
# into every column, and into every column as a DataFrame, beside check over the same
# directory, all from a warm page cache (an untimed pass of each first). Goals: one column at
# most 2x check's time with a tracemalloc peak of at most 64 MiB; every column at most 2x
# check's time with a peak at most 1.5x the table's own size; the DataFrame at most 10x. Then
# 1 nm of a list of 50,000,000 records read by bisection (read_line_list(window=)): goal 10 ms.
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
kinds="column all"
if "$python" -c "import pandas" 2>/dev/null; then kinds="$kinds frame"; else echo "no pandas: the frame is not timed"; fi
# The table of every column's size, for touch: a fresh array of that size, each page written.
table_bytes=$("$python" "$root/bench/python_open.py" "$dir" --what all | awk '{ print $5 }')
options() { if [ "$1" = touch ]; then echo "--what touch --bytes $table_bytes"; else echo "--what $1"; fi; }
kinds="$kinds touch"
for what in $kinds; do
  # shellcheck disable=SC2046
  "$python" "$root/bench/python_open.py" "$dir" $(options "$what") >/dev/null
  : >"$work/times.$what"
  : >"$work/inside.$what"
done
: >"$work/times.check"
for ((i = 0; i < runs; i++)); do
  "$timer" "$work/times.check" "$util" check "$dir" >/dev/null
  for what in $kinds; do
    # shellcheck disable=SC2046
    "$timer" "$work/times.$what" "$python" "$root/bench/python_open.py" "$dir" $(options "$what") \
      >>"$work/inside.$what"
  done
done

check_wall=$(median "$work/times.check" 1)
check_cpu=$(median "$work/times.check" 0)
line_bytes=$(($(stat -c %s "$dir/fort.12") + $(stat -c %s "$dir/fort.14")))
echo "lines $lines, line files $line_bytes bytes; linex-util check: wall $check_wall s, CPU $check_cpu s"
echo
{
  echo "decoded python_process_wall_s inside_wall_s inside_cpu_s ratio_to_check tracemalloc_peak_MiB" \
    "result_MiB peak_to_result python_rss_KiB"
  for what in $kinds; do
    # shellcheck disable=SC2046
    "$python" "$root/bench/python_open.py" "$dir" $(options "$what") --trace >"$work/trace.$what"
    read -r _ peak _ _ result <"$work/trace.$what"
    inside=$(median "$work/inside.$what" 1)
    echo "$what $(median "$work/times.$what" 1) $inside $(median "$work/inside.$what" 4)" \
      "$(awk -v a="$inside" -v b="$check_wall" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1048576 }')" \
      "$(awk -v r="$result" 'BEGIN { printf "%.1f", r / 1048576 }')" \
      "$(awk -v p="$peak" -v r="$result" 'BEGIN { printf "%.2f", p / r }')" "$(median "$work/times.$what" 4)"
  done
} | column -t
echo
echo "medians of $runs runs, alternating. Each row: linex.open_run (validating both line files) and" \
  "the full line file decoded, inside one Python process (wall; _cpu_s: user + system):" \
  "column: one column (wlout_nm) and its mean; all: every column, Run.lines(); frame: every" \
  "column as a DataFrame, Run.lines(as_frame=True). python_process_wall_s adds starting Python and" \
  "importing numpy (and pandas for frame). check reads fort.11, fort.12, fort.14 and fort.93 whole." \
  "ratio_to_check: inside_wall_s / check's wall. result_MiB: what lines() returns (nbytes, or the" \
  "frame's memory_usage with its index); peak_to_result: the tracemalloc peak over it." \
  "touch: no decoding, a fresh array of the size of all's table with each page written: the" \
  "part of all's time that any table of that size costs a fresh process on this machine."
echo "goals: column ratio_to_check <= 2 and tracemalloc_peak_MiB <= 64; all ratio_to_check <= 2 and" \
  "peak_to_result <= 1.5; frame ratio_to_check <= 10."

# A window of a list of 50,000,000 records (the records below its band sparse, as in bench/run.sh's
# scenario 3): 1 nm found by bisection, read by read_line_list(window=).
mkdir -p "$work/list"
"$build/bench/linex-bench-gen" "$work/list" --records 50000000 --window 1nm --sparse
"$python" "$root/bench/python_open.py" "$work/list/fort.11" --what window >"$work/window"
read -r seconds _ records _ _ <"$work/window"
echo
echo "window: 500..501 nm of 50,000,000 records: $records records in" \
  "$(awk -v s="$seconds" 'BEGIN { printf "%.2f", s * 1000 }') ms (median of 9 reads in one process)." \
  "goal: within 10 ms."
