#!/usr/bin/env bash
# Runs linex on the bundled sample line list: builds the two programs (nothing else), makes a run
# directory for the window 500-520 nm (air wavelengths, resolving power 500000), packs the sample
# into its line list, runs linex there, shows its report and the first converted lines, and
# plots them.
#
# Run from anywhere; works on a fresh Debian machine (CMake, g++ and make are installed first
# when missing). Set BUILD_DIR to build somewhere other than build/; scripts/test.sh builds the
# tests in the same directory and reuses the programs built here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh programs
build=${BUILD_DIR:-build}
echo "== building linex and linex-util in $build/"
if [ -f "$build/CMakeCache.txt" ]; then
  scripts/configure.sh "$build"
else
  # The test suite (and GoogleTest) is left out until scripts/test.sh asks for it.
  scripts/configure.sh "$build" -DLINEX_TESTS=OFF
fi
cmake --build "$build" -j"$(nproc)" --target linex linex-util

util=$PWD/$build/tools/linex-util
linex=$PWD/$build/linex
run=$build/sample-run

echo
echo "== making the run directory $run"
"$util" init "$run" --wlbeg 500 --wlend 520 --resolution 500000 --force
"$util" pack examples/sample_lines.csv "$run/fort.11"

echo
echo "== running linex in $run"
(cd "$run" && "$linex")

echo
echo "== the first 10 lines it wrote to fort.14 (wavelengths in air, nm; 'linex-util dump --help' explains the columns)"
"$util" dump "$run/fort.14" --limit 10

echo
echo "== plot"
"$util" plot "$run/fort.14" -o "$run/spectrum.svg"
echo "open $PWD/$run/spectrum.svg in a browser to see it"
