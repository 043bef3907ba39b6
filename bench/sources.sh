#!/usr/bin/env bash
# The sources benchmark: a 1 nm run of a list of 50,000,000 records (sparse, as bench/run.sh
# makes it) with a sources file beside it, linex's run timed against `linex-util sources` of the
# same run (the table, and --lines --csv). See bench/README.md.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (where
# the files go; about 950 MB, mostly a hole), LINEX_BENCH_RUNS (timed runs, default 5),
# LINEX_BENCH_KEEP=1 keeps the files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
runs=${LINEX_BENCH_RUNS:-5}

build_bench_targets linex linex-util linex-bench-gen linex-bench-sources-gen linex-bench-time
timer=$build/bench/linex-bench-time
make_work_dir "$build" bench-sources

run=$work/run
mkdir -p "$run"
"$build/bench/linex-bench-gen" "$run" --records 50000000 --window 1nm --sparse >/dev/null
"$build/bench/linex-bench-sources-gen" "$run/fort.11" >/dev/null
cp "$run/fort.93" "$work/fresh.93"
echo "sources file: $(stat -c %s "$run/fort.11.sources") bytes for 50000000 records"

: >"$work/linex" && : >"$work/table" && : >"$work/lines"
for _ in $(seq "$runs"); do
  cp "$work/fresh.93" "$run/fort.93" && : >"$run/fort.12" && : >"$run/fort.14"
  (cd "$run" && "$timer" "$work/t" "$build/linex" >/dev/null) && cat "$work/t" >>"$work/linex"
done
for _ in $(seq "$runs"); do
  (cd "$run" && "$timer" "$work/t" "$build/tools/linex-util" sources >/dev/null) && cat "$work/t" >>"$work/table"
  (cd "$run" && "$timer" "$work/t" "$build/tools/linex-util" sources --lines --csv >/dev/null) &&
    cat "$work/t" >>"$work/lines"
done
for what in linex table lines; do
  printf '%-6s wall %s s, peak RSS %s KiB\n' "$what" "$(median "$work/$what" 1)" "$(median "$work/$what" 4)"
done
