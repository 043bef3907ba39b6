# Shared by the benchmark scripts (sourced, not run): the build, the working directory and
# medians. The script sets `root`, the repository, before it sources this file.

# Sets `build` to $LINEX_BENCH_BUILD (default build-bench in the repository), configures it with
# the benchmarks (RelWithDebInfo when it is new) and builds the targets named.
build_bench_targets() {
  build=${LINEX_BENCH_BUILD:-$root/build-bench}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINEX_BENCH=ON >/dev/null
  else
    cmake -S "$root" -B "$build" -DLINEX_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}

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
