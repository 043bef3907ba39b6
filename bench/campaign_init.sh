#!/usr/bin/env bash
# What `campaign init` pays for reading the line list through once (its SHA-256, which the
# manifest records): init of a campaign of 10 windows over a list of 50,000,000 records (800 MB),
# the list in the page cache, against `sha256sum` of the same list and against init over a list
# of one record (the layout alone). See bench/README.md.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (work
# directory, default a fresh one in the build directory; about 0.8 GB while it runs),
# LINEX_BENCH_RUNS (timed rounds, default 3), LINEX_BENCH_KEEP=1 keeps the work directory,
# LINEX_INIT_RECORDS (default 50000000) for a smaller trial.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
rounds=${LINEX_BENCH_RUNS:-3}
records=${LINEX_INIT_RECORDS:-50000000}

build_bench_targets linex linex-util linex-bench-gen linex-bench-time
util=$build/tools/linex-util
timer=$build/bench/linex-bench-time

make_work_dir "$build" campaign-init-work
mkdir -p "$work/big" "$work/small"
"$build/bench/linex-bench-gen" "$work/big" --records "$records" --window whole --from-nm 300 --to-nm 1000 >/dev/null
"$build/bench/linex-bench-gen" "$work/small" --records 1 --window whole --from-nm 300 --to-nm 1000 >/dev/null
cat "$work/big/fort.11" >/dev/null  # into the page cache

t_init=$work/times.init t_small=$work/times.small t_sum=$work/times.sum
: >"$t_init"
: >"$t_small"
: >"$t_sum"
init() {
  rm -rf "$work/c"
  "$timer" "$1" "$util" campaign init "$work/c" --list "$2" --wlbeg 300 --wlend 310 --step 1 \
    --resolution 500000 --command true >/dev/null
}
for ((i = 0; i < rounds; i++)); do
  init "$t_init" "$work/big/fort.11"
  init "$t_small" "$work/small/fort.11"
  "$timer" "$t_sum" sha256sum "$work/big/fort.11" >/dev/null
done
[ "$(sed -n 's/^list_sha256 //p' "$work/c/campaign.manifest")" = "$(sha256sum "$work/small/fort.11" | cut -c1-64)" ] ||
  { echo "the manifest's digest is not sha256sum's" >&2; exit 1; }

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "$records records ($(stat -c %s "$work/big/fort.11") bytes), in the page cache; $rounds timed rounds, medians"
{
  echo "what wall_s cpu_s"
  echo "campaign_init_10_windows $(median "$t_init" 1) $(median "$t_init" 0)"
  echo "campaign_init_one_record_list $(median "$t_small" 1) $(median "$t_small" 0)"
  echo "sha256sum $(median "$t_sum" 1) $(median "$t_sum" 0)"
} | column -t
