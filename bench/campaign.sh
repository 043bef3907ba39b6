#!/usr/bin/env bash
# The campaign benchmark: 2,000 one-nm windows over a list of 5,000,000 records, run by
# `linex-util campaign run -j 2` and, for comparison, by a plain shell loop that starts the same
# 2,000 bare linex runs split over two cores (each run's standard output and error into files,
# as the campaign keeps them). See bench/README.md.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (work
# directory, default a fresh one in the build directory; about 7 GB while it runs),
# LINEX_BENCH_RUNS (timed rounds, default 3), LINEX_BENCH_KEEP=1 keeps the work directory,
# LINEX_CAMPAIGN_WINDOWS (default 2000) and LINEX_CAMPAIGN_RECORDS (default 5000000) for a
# smaller trial.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
rounds=${LINEX_BENCH_RUNS:-3}
windows=${LINEX_CAMPAIGN_WINDOWS:-2000}
records=${LINEX_CAMPAIGN_RECORDS:-5000000}

build_bench_targets linex linex-util linex-bench-gen linex-bench-time
linex=$build/linex
util=$build/tools/linex-util
timer=$build/bench/linex-bench-time

make_work_dir "$build" campaign-work

# The list: the records spread evenly over the campaign's range, 300 nm to 300 + windows nm.
mkdir -p "$work/list"
"$build/bench/linex-bench-gen" "$work/list" --records "$records" --window whole --from-nm 300 \
  --to-nm $((300 + windows)) >/dev/null
list=$work/list/fort.11

# A fresh layout of the campaign in $1 (not timed), the page cache written back.
lay_out() {
  rm -rf "$1"
  "$util" campaign init "$1" --list "$list" --wlbeg 300 --wlend $((300 + windows)) --step 1 \
    --resolution 500000 >/dev/null
  sync
}

# The plain loop: the run directories in two halves, one shell loop each, each run a subshell
# that enters its directory and execs linex.
cat >"$work/loop.sh" <<'EOF'
#!/bin/bash
linex=$1 dir=$2
half() {
  local d
  for d in "$@"; do (cd "$d" && exec "$linex" >campaign.out 2>campaign.err); done
}
runs=("$dir"/runs/*)
n=${#runs[@]}
half "${runs[@]:0:n/2}" &
half "${runs[@]:n/2}" &
wait
EOF
chmod +x "$work/loop.sh"

t_loop=$work/times.loop t_campaign=$work/times.campaign
: >"$t_loop"
: >"$t_campaign"
for ((i = 0; i < rounds; i++)); do
  lay_out "$work/loop"
  "$timer" "$t_loop" "$work/loop.sh" "$linex" "$work/loop"
  lay_out "$work/camp"
  "$timer" "$t_campaign" "$util" campaign run "$work/camp" -j 2 >"$work/campaign.out"
done

# The two leave the same line files.
for d in "$work"/camp/runs/*; do
  cmp -s "$d/fort.12" "$work/loop/runs/${d##*/}/fort.12" && cmp -s "$d/fort.14" "$work/loop/runs/${d##*/}/fort.14" ||
    { echo "campaign and loop differ in ${d##*/}" >&2; exit 1; }
done
bytes=$(cat "$work"/camp/runs/*/fort.1[24] | wc -c)

lw=$(median "$t_loop" 1); lc=$(median "$t_loop" 0)
cw=$(median "$t_campaign" 1); cc=$(median "$t_campaign" 0)
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "work directory: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')); $rounds timed rounds, medians"
echo "$windows one-nm windows over $records records; line files written: $bytes bytes"
{
  echo "what wall_s cpu_s"
  echo "plain_loop_2_cores $lw $lc"
  echo "campaign_run_-j_2 $cw $cc"
} | column -t
awk -v c="$cw" -v l="$lw" -v n="$windows" -v cc="$cc" -v lc="$lc" 'BEGIN {
  printf "campaign / loop: %.2f (goal: at most 1.20)\n", c / l
  printf "overhead per run: %.2f ms of wall time on each of the 2 cores, %.2f ms of CPU\n", (c - l) * 2 / n * 1000, (cc - lc) / n * 1000
}'
