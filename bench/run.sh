#!/usr/bin/env bash
# The linex benchmark: builds what it needs, generates the run directories and times linex side
# by side with the floor for the same work, all in one run. See bench/README.md.
#
# Environment: LINEX_BENCH_BUILD (build directory, default build-bench), LINEX_BENCH_DIR (where
# the run directories go, default a fresh directory in the build directory; about 2 GB),
# LINEX_BENCH_RUNS (timed runs of the big scenarios, default 7), LINEX_BENCH_START_RUNS (timed
# runs of the start-up scenarios, default 50), LINEX_BENCH_KEEP=1 keeps the run directories,
# LINEX_BENCH_LINEX times another linex binary (e.g. an older build) in place of the one built,
# LINEX_BENCH_CHECK_RECORDS sets the list size of the check scenario (default 15,000,000: about
# 3.3 GB of line files), LINEX_BENCH_PEER_RUNS the timed runs of the Fortran peer (default 3; 0
# leaves it out), LINEX_BENCH_UTIL times another linex-util in the check scenarios. `bench/run.sh
# check` runs the check scenario alone; `bench/run.sh repeats` checks runs of 4,000,000 lines
# written by one run of a list, by two runs of a list half as long (its lines twice), and by two
# other lists half as long.
set -euo pipefail
only=${1:-all}

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
runs=${LINEX_BENCH_RUNS:-7}
start_runs=${LINEX_BENCH_START_RUNS:-50}
peer_runs=${LINEX_BENCH_PEER_RUNS:-3}

build_bench_targets linex linex-util linex-bench-gen linex-bench-floor linex-bench-time \
  linex-bench-isptab
linex=${LINEX_BENCH_LINEX:-$build/linex}
util=${LINEX_BENCH_UTIL:-$build/tools/linex-util}
gen=$build/bench/linex-bench-gen
floor=$build/bench/linex-bench-floor
timer=$build/bench/linex-bench-time

make_work_dir "$build" bench-work

# The peer: the same job as a plain Fortran program (bench/peer/straight_peer.f90), built with
# the same rule against fused multiply-adds; its output is checked against linex's below.
peer=""
if [ "$peer_runs" -gt 0 ] && command -v gfortran >/dev/null; then
  peer=$work/straight_peer
  gfortran -O2 -ffp-contract=off -o "$peer" "$root/bench/peer/straight_peer.f90"
  "$build/bench/linex-bench-isptab" >"$work/isptab.txt"
fi

printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"

# A run directory as a user's run would find it: empty line files and the original header. The
# previous run's outputs are deleted and the file system synced first, so no run pays for the
# write-back of another.
fresh() {
  rm -f "$1/fort.12" "$1/fort.14" "$1/floor.12" "$1/floor.14" "$1/isptab.txt"
  : >"$1/fort.12"
  : >"$1/fort.14"
  cp "$1/fort.93.orig" "$1/fort.93"
  sync
}

# Peak resident set in KiB of a command, as GNU time reports it.
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# System calls of one linex run in $1 (strace -c, all threads).
syscalls() {
  fresh "$1"
  (cd "$1" && strace -f -c -o "$1/strace.txt" "$linex" >/dev/null)
  awk '$NF == "total" { print $(NF - 2) }' "$1/strace.txt"
}

# The transfers of one linex run in $1: "READS BYTES MAX_READ MAX_WRITE": read calls on the line
# list, the bytes they brought in, the largest of them, and the largest write to a line file.
transfers() {
  fresh "$1"
  (cd "$1" && strace -f -y -e trace=read,pread64,write -o "$1/transfers.txt" "$linex" >/dev/null)
  awk '/fort\.11>/ && /read/ { n++; b += $NF; if ($NF > r) r = $NF }
       /fort\.1[24]>/ && /write/ { if ($NF > w) w = $NF }
       END { print n + 0, b + 0, r + 0, w + 0 }' "$1/transfers.txt"
}

# Read and write calls of one linex run in $1 (strace -c): "READS WRITES".
call_counts() {
  fresh "$1"
  (cd "$1" && strace -f -c -o "$1/calls.txt" "$linex" >/dev/null)
  awk '$NF ~ /^p?read(64)?$/ { r += $4 } $NF == "write" { w += $4 } END { print r + 0, w + 0 }' "$1/calls.txt"
}

# min/median/max of column $2 of file $1, as "MIN..MEDIAN..MAX".
spread() {
  echo "$(sort -g -k"$2" "$1" | head -1 | awk -v c="$2" '{ print $c }')..$(median "$1" "$2")..$(sort -g -k"$2" "$1" | tail -1 | awk -v c="$2" '{ print $c }')"
}

table=$work/table.txt
: >"$table"
stream_table=$work/stream-table.txt
: >"$stream_table"
row() { printf '%s\n' "$*" >>"$table"; }

# A scenario whose work is moving bytes: linex against reading the scanned records and writing
# the same number of output bytes, both in 128 KiB transfers (see bench/linex_bench_floor.cpp).
stream_scenario() {
  local name=$1; shift
  local dir=$work/$name
  mkdir -p "$dir"
  "$gen" "$dir" "$@"
  cp "$dir/fort.93" "$dir/fort.93.orig"

  fresh "$dir"
  (cd "$dir" && "$linex" >"$dir/out.txt")
  local nrecs ifirst ilast lines
  nrecs=$(awk '/^ LAST LINE IS/ { print $4 }' "$dir/out.txt")
  ifirst=$(awk '/IS FIRST LINE/ { print $1 }' "$dir/out.txt")
  ilast=$(awk '/IS LAST LINE/ { print $1 }' "$dir/out.txt")
  lines=$(awk '/LINES WRITTEN/ { print $1 }' "$dir/out.txt")
  local scan_end=$((ilast + 1 > nrecs ? nrecs : ilast + 1))
  local offset=$(((ifirst - 1) * 16)) length=$(((scan_end - ifirst + 1) * 16))
  local compact_bytes full_bytes
  compact_bytes=$(stat -c %s "$dir/fort.12")
  full_bytes=$(stat -c %s "$dir/fort.14")
  local out_bytes=$((compact_bytes + full_bytes))
  local floor_args=("$dir/fort.11" "$offset" "$length" "$dir/floor.12" "$compact_bytes" "$dir/floor.14" "$full_bytes")
  local sums sums_files
  sums=$(cat "$dir/fort.12" "$dir/fort.14" "$dir/fort.93" "$dir/out.txt" | sha256sum | cut -c1-16)
  sums_files=$(cat "$dir/fort.12" "$dir/fort.14" "$dir/fort.93" | sha256sum | cut -c1-16)

  local calls reads rss_linex rss_floor
  calls=$(syscalls "$dir")
  reads=$(transfers "$dir")
  fresh "$dir"
  rss_linex=$(cd "$dir" && peak_rss "$linex")
  rss_floor=$(peak_rss "$floor" "${floor_args[@]}")

  # Timed runs, linex and the floor alternating so that drift hits both alike.
  local t_linex=$dir/times.linex t_floor=$dir/times.floor
  : >"$t_linex"
  : >"$t_floor"
  for ((i = 0; i < runs; i++)); do
    fresh "$dir"
    (cd "$dir" && "$timer" "$t_linex" "$linex" >/dev/null)
    fresh "$dir"
    "$timer" "$t_floor" "$floor" "${floor_args[@]}"
  done
  # The peer, fewer times (it takes seconds); its files must equal linex's.
  local t_peer=$dir/times.peer pw="-" peer_ratio="-"
  : >"$t_peer"
  if [ -n "$peer" ]; then
    for ((i = 0; i < peer_runs; i++)); do
      fresh "$dir"
      cp "$work/isptab.txt" "$dir/isptab.txt"
      (cd "$dir" && "$timer" "$t_peer" "$peer" >/dev/null)
    done
    if [ "$(cat "$dir/fort.12" "$dir/fort.14" "$dir/fort.93" | sha256sum | cut -c1-16)" != \
         "$(printf '%s' "$sums_files")" ]; then
      echo "the peer's files differ from linex's in $name" >&2
      exit 1
    fi
    pw=$(median "$t_peer" 1)
  fi
  local counts
  counts=$(call_counts "$dir")
  fresh "$dir"
  rm -f "$dir/fort.11"

  local lw lc fw fc
  lw=$(median "$t_linex" 1); lc=$(median "$t_linex" 0)
  fw=$(median "$t_floor" 1); fc=$(median "$t_floor" 0)
  [ "$pw" = "-" ] || peer_ratio=$(awk -v a="$lw" -v b="$pw" 'BEGIN { printf "%.3f", a / b }')
  echo "$name $(spread "$t_linex" 1) $(median "$t_linex" 2) $(median "$t_linex" 3) $(spread "$t_floor" 1)" \
    "$(awk -v a="$lw" -v b="$fw" 'BEGIN { printf "%.2f", a / b }') $pw $peer_ratio $counts" >>"$stream_table"
  row "$name" "$lines" "$lw" "$lc" "$fw" "$fc" \
    "$(awk -v a="$lw" -v b="$fw" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v n="$lines" -v t="$lw" 'BEGIN { printf "%.3g", n / t }')" \
    "$(awk -v c="$calls" -v n="$lines" 'BEGIN { printf "%.5f", c / n }')" \
    "$rss_linex" "$rss_floor" "$reads" "$length" "$out_bytes" "$sums"
}

# A scenario whose work is a few reads: linex against starting an empty process.
start_scenario() {
  local name=$1; shift
  local dir=$work/$name
  mkdir -p "$dir"
  "$gen" "$dir" "$@"
  cp "$dir/fort.93" "$dir/fort.93.orig"
  fresh "$dir"
  (cd "$dir" && "$linex" >"$dir/out.txt")
  local lines sums calls reads rss_linex rss_empty out_bytes
  lines=$(awk '/LINES WRITTEN/ { print $1 }' "$dir/out.txt")
  out_bytes=$(($(stat -c %s "$dir/fort.12") + $(stat -c %s "$dir/fort.14")))
  sums=$(cat "$dir/fort.12" "$dir/fort.14" "$dir/fort.93" "$dir/out.txt" | sha256sum | cut -c1-16)
  calls=$(syscalls "$dir")
  reads=$(transfers "$dir")
  fresh "$dir"
  rss_linex=$(cd "$dir" && peak_rss "$linex")
  rss_empty=$(peak_rss "$work/empty")

  local t_linex=$dir/times.linex t_empty=$dir/times.empty
  : >"$t_linex"
  : >"$t_empty"
  for ((i = 0; i < start_runs; i++)); do
    fresh "$dir"
    (cd "$dir" && "$timer" "$t_linex" "$linex" >/dev/null)
    "$timer" "$t_empty" "$work/empty"
  done
  fresh "$dir"
  rm -f "$dir/fort.11"

  local lw lc ew ec
  lw=$(median "$t_linex" 1); lc=$(median "$t_linex" 0)
  ew=$(median "$t_empty" 1); ec=$(median "$t_empty" 0)
  row "$name" "$lines" "$lw" "$lc" "$ew" "$ec" \
    "$(awk -v a="$lw" -v b="$ew" 'BEGIN { printf "%.2f", a / b }')" \
    "-" "$(awk -v c="$calls" -v n="$lines" 'BEGIN { printf "%.5f", (n > 0) ? c / n : c }')" \
    "$rss_linex" "$rss_empty" "$reads" "-" "$out_bytes" "$sums"
}

# linex-util check over a run directory made by one linex run, from a warm page cache (an untimed
# check first): line-file bytes checked per second of wall time. Its floor is reading the same
# files in 256 KiB blocks (dd), as fast as the page cache hands them out.
# $1 names the scenario, $2 is how many times linex runs over the list the generator's options
# (the rest) describe.
check_scenario() {
  local name=$1 linex_runs=$2; shift 2
  local dir=$work/$name
  mkdir -p "$dir"
  "$gen" "$dir" "$@"
  for ((r = 0; r < linex_runs; r++)); do (cd "$dir" && "$linex" >/dev/null); done
  time_check "$name" "$dir" "$linex_runs"
}

# A run directory into which linex ran two lists of 2,500,000 records, over 300..3000 nm and
# over 300.5..3000 nm: other lines, a few thousand of them by chance one line with one of the
# other list (the search in full: no list was run again).
check_two_lists_scenario() {
  local name=$1 dir=$work/$1 other=$work/$1-other
  mkdir -p "$dir" "$other"
  "$gen" "$dir" --records 2500000 --selected 0.8 --window whole
  (cd "$dir" && "$linex" >/dev/null)
  "$gen" "$other" --records 2500000 --selected 0.8 --window whole --from-nm 300.5
  mv "$other/fort.11" "$dir/fort.11"
  rm -rf "$other"
  (cd "$dir" && "$linex" >/dev/null)
  time_check "$name" "$dir" 2
}

# Times check of the run directory $2, into which linex ran $3 times, against dd of its files.
time_check() {
  local name=$1 dir=$2 linex_runs=$3
  local line_bytes list_bytes
  line_bytes=$(($(stat -c %s "$dir/fort.12") + $(stat -c %s "$dir/fort.14")))
  list_bytes=$(stat -c %s "$dir/fort.11")
  # check exits 1 on a list run twice: its finding is the work timed.
  "$util" check "$dir" >"$dir/check.txt" || [ "$linex_runs" -gt 1 ]
  local t_check=$dir/times.check t_floor=$dir/times.floor
  : >"$t_check"
  : >"$t_floor"
  for ((i = 0; i < runs; i++)); do
    "$timer" "$t_check" "$util" check "$dir" >/dev/null || [ "$linex_runs" -gt 1 ]
    "$timer" "$t_floor" sh -c "for f in '$dir/fort.12' '$dir/fort.14' '$dir/fort.11'; do
      dd if=\"\$f\" of=/dev/null bs=256K status=none; done"
  done
  local cw cc fw rss
  cw=$(median "$t_check" 1); cc=$(median "$t_check" 0); fw=$(median "$t_floor" 1)
  rss=$(median "$t_check" 4)
  rm -f "$dir/fort.11" "$dir/fort.12" "$dir/fort.14"
  local gbps
  gbps=$(awk -v b="$line_bytes" -v t="$cw" 'BEGIN { printf "%.2f", b / t / 1e9 }')
  echo "$name $line_bytes $list_bytes $cw $cc $fw $gbps $rss" >>"$check_table"
}

check_table=$work/check-table.txt
: >"$check_table"
print_check_table() {
  {
    echo "scenario line_file_bytes list_bytes check_wall_s check_cpu_s floor_wall_s line_GB_per_s rss_check_KiB"
    cat "$check_table"
  } | column -t
  echo
  echo "check reads fort.12, fort.14 and fort.11 whole; GB/s is line-file bytes over check's wall time;" \
    "the floor is dd of the same three files in 256 KiB blocks."
}

if [ "$only" = check ]; then
  check_scenario 4-check 1 --records "${LINEX_BENCH_CHECK_RECORDS:-15000000}" --selected 0.8 --window whole
  print_check_table
  exit 0
fi

if [ "$only" = repeats ]; then
  check_scenario 4-check-4M-one-run 1 --records 5000000 --selected 0.8 --window whole
  check_scenario 4-check-4M-twice 2 --records 2500000 --selected 0.8 --window whole
  check_two_lists_scenario 4-check-4M-two-lists
  print_check_table
  exit 0
fi

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "linex: $linex ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt"))"
echo "run directories: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
echo "timed runs: $runs (scenarios 1, 2), $start_runs (scenarios 3, 0)"
echo

stream_scenario 1-whole-air --records 5000000 --selected 0.8 --window whole
stream_scenario 2-whole-vacuum --records 5000000 --selected 0.8 --window whole --vacuum
start_scenario 3-1nm-of-50M --records 50000000 --selected 0.8 --window 1nm
start_scenario 0-tiny --records 100 --selected 0.8 --window whole
check_scenario 4-check 1 --records "${LINEX_BENCH_CHECK_RECORDS:-15000000}" --selected 0.8 --window whole

{
  echo "scenario lines linex_wall_s linex_cpu_s floor_wall_s floor_cpu_s wall_ratio lines_per_s" \
    "syscalls_per_line rss_linex_KiB rss_floor_KiB list_read_calls list_bytes_read max_read" \
    "max_write" \
    "floor_read_bytes output_bytes output_sha256"
  cat "$table"
} | column -t
echo
echo "floor: scenarios 1, 2 read the scanned records and write the two line files' bytes into two" \
  "files in 128 KiB transfers; scenarios 3, 0 start an empty C program. CPU is user + system" \
  "time; max_read and max_write are the largest transfers on fort.11 and on fort.12/fort.14, in" \
  "bytes."
echo
{
  echo "scenario linex_wall_s(min..median..max) linex_user_s linex_sys_s floor_wall_s(min..median..max)" \
    "wall_ratio peer_wall_s linex_over_peer read_calls write_calls"
  cat "$stream_table"
} | column -t
echo
echo "peer: the same job as a plain Fortran program (bench/peer/straight_peer.f90, gfortran -O2)," \
  "whose files equal linex's; medians of $peer_runs runs. Calls are linex's read and write system" \
  "calls, all files."
echo
print_check_table
