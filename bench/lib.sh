# Shared by the benchmark scripts (sourced, not run): the working directory and medians.

# Sets `work` to $LINEX_BENCH_DIR or a fresh directory in the build directory $1 named after
# $2, removed on exit unless LINEX_BENCH_KEEP=1.
make_work_dir() {
  if [ -n "${LINEX_BENCH_DIR:-}" ]; then
    work=$LINEX_BENCH_DIR
    mkdir -p "$work"
  else
    work=$(mktemp -d "$1/$2.XXXXXX")
  fi
  trap '[ "${LINEX_BENCH_KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
}

# Median of column $2 (1-based) of file $1; column 0 means user + system.
median() {
  awk -v c="$2" '{ print (c == 0 ? $2 + $3 : $c) }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
