#!/usr/bin/env bash
# The pack benchmark: builds what it needs, writes CSV line lists of 2,000,000 lines (in
# wavelength order, shuffled, split into two inputs of 1,000,000 lines, and 1,000,000 lines given
# twice), and times `linex-util pack` on each side by side with Python's csv module merely reading
# the same files. See bench/README.md.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (where
# the files go, default a fresh directory in the build directory; about 520 MB),
# LINEX_BENCH_RUNS (timed runs of each, default 5), LINEX_BENCH_PACK_LINES (default 2000000),
# LINEX_BENCH_KEEP=1 keeps the files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
runs=${LINEX_BENCH_RUNS:-5}
lines=${LINEX_BENCH_PACK_LINES:-2000000}

command -v python3 >/dev/null || { echo "pack.sh: needs python3" >&2; exit 2; }
build_bench_targets linex-util linex-bench-csv-gen linex-bench-time
util=$build/tools/linex-util
gen=$build/bench/linex-bench-csv-gen
timer=$build/bench/linex-bench-time

make_work_dir "$build" bench-pack

# Python reads every input of a scenario, one after the other.
python_read='import csv, sys; n = sum(1 for f in sys.argv[1:] for _ in csv.reader(open(f, newline="")))'
table=$work/table.txt
: >"$table"

# The lists: in wavelength order and shuffled; the sorted one split into two inputs of half its
# lines each (alternate lines: two lists over the same range that share no line); and a list of
# half as many lines given twice over (each line twice, as a CSV appended to itself).
make_lists() {
  "$gen" "$work/sorted.csv" --lines "$lines" --order sorted
  "$gen" "$work/shuffled.csv" --lines "$lines" --order shuffled
  "$gen" "$work/half.csv" --lines "$((lines / 2))" --order sorted
  head -1 "$work/sorted.csv" | tee "$work/odd.csv" >"$work/even.csv"
  tail -n +2 "$work/sorted.csv" | awk -v odd="$work/odd.csv" -v even="$work/even.csv" \
    '{ print >>(NR % 2 ? odd : even) }'
  { cat "$work/half.csv"; tail -n +2 "$work/half.csv"; } >"$work/twice.csv"
  rm "$work/half.csv"
}

# scenario NAME INPUT...: pack INPUT... into one list, timed beside Python reading them.
scenario() {
  local name=$1
  shift
  local out=$work/$name.list
  cat "$@" >/dev/null  # both read them from the page cache
  "$util" pack "$@" "$out" >"$work/$name.summary"
  local t_pack=$work/$name.times.pack t_python=$work/$name.times.python
  : >"$t_pack"
  : >"$t_python"
  # Alternating, so that drift hits both alike. pack syncs its output to disk before renaming it
  # into place; sync first, so that no run waits for another's write-back.
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    sync
    "$timer" "$t_pack" "$util" pack "$@" "$out" >/dev/null
    "$timer" "$t_python" python3 -c "$python_read" "$@"
  done
  local pw pc yw yc rss
  pw=$(median "$t_pack" 1); pc=$(median "$t_pack" 0)
  yw=$(median "$t_python" 1); yc=$(median "$t_python" 0)
  rss=$(sort -n -k4 "$t_pack" | tail -1 | awk '{ print $4 }')
  printf '%s %s %s %s %s %s %s %s %s %s\n' "$name" "$lines" "$pw" "$pc" "$yw" "$yc" \
    "$(awk -v a="$pw" -v b="$yw" 'BEGIN { printf "%.2f", a / b }')" "$rss" \
    "$(awk -v n="$lines" 'BEGIN { printf "%d", 32768 + n * 32 / 1024 }')" \
    "$(sha256sum "$out" | cut -c1-16)" >>"$table"
}

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "linex-util: $util ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")); $(python3 --version)"
echo "files: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')); timed runs: $runs of each"
echo

make_lists
scenario sorted "$work/sorted.csv"
scenario shuffled "$work/shuffled.csv"
scenario merged "$work/odd.csv" "$work/even.csv"
scenario twice "$work/twice.csv"

{
  echo "scenario lines pack_wall_s pack_cpu_s python_wall_s python_cpu_s wall_ratio pack_peak_rss_KiB" \
    "rss_limit_KiB output_sha256"
  cat "$table"
} | column -t
echo
echo "python: csv.reader over the file, nothing else. wall_ratio is pack's median wall time over" \
  "python's (at most 0.5 is the target); the RSS limit is 32 MiB + 32 bytes per line. Both" \
  "orders must give the same output_sha256. merged is the sorted list's lines in two inputs;" \
  "twice packs half as many lines, each given twice (the repeats are left out)."
