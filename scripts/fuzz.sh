#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every kept input of fuzz/regressions/, then fuzzes each
# harness for FUZZ_SECONDS seconds (default 45) from its seed corpus fuzz/corpus/<harness>/.
# Any crash, timeout, leak, sanitizer report or broken guarantee fails the script; the input
# that caused it is left in $build/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
LINEX_WITH_CLANG=1 scripts/install-deps.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-45}
harnesses=(header_read line_conversion unit_name whole_run vald_reader nist_reader moog_reader turbospectrum_reader
  csv_line_reader parallel_csv_reader run_directory campaign_files sources_files)
declare -A max_len=([header_read]=8192 [line_conversion]=32 [unit_name]=10000 [whole_run]=16384
  [vald_reader]=16384 [nist_reader]=16384 [moog_reader]=16384 [turbospectrum_reader]=16384
  [csv_line_reader]=16384 [parallel_csv_reader]=16384 [run_directory]=16384 [campaign_files]=4096
  [sources_files]=16384)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINEX_WERROR=ON \
  -DLINEX_SANITIZE=ON -DLINEX_FUZZ=ON -DLINEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]/%/_fuzzer}"

export ASAN_OPTIONS=detect_leaks=1:exitcode=86:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
for h in "${harnesses[@]}"; do
  fuzzer=$build/fuzz/${h}_fuzzer
  kept=(fuzz/regressions/$h/*)
  if [ -e "${kept[0]}" ]; then
    echo "== $h: replaying ${#kept[@]} kept inputs"
    "$fuzzer" -timeout=20 "${kept[@]}" >"$build/$h-regressions.log" 2>&1 ||
      { cat "$build/$h-regressions.log"; echo "FAILED: $h on a kept input" >&2; exit 1; }
  fi
  corpus=$build/fuzz-corpus/$h
  mkdir -p "$corpus"
  echo "== $h: fuzzing for $seconds s"
  "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="${max_len[$h]}" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$h-" "$corpus" "fuzz/corpus/$h" \
    >"$build/$h-fuzz.log" 2>&1 ||
    { tail -n 60 "$build/$h-fuzz.log"; echo "FAILED: $h" >&2; exit 1; }
  grep -E '^#[0-9]+[[:space:]]+DONE' "$build/$h-fuzz.log" || true
done
