#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the C++ suite, then the Python
# package's. Builds in build/ (BUILD_DIR to choose another), configured like
# examples/run-sample.sh, so that the programs the sample built are reused.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
scripts/configure.sh "$build" -DLINEX_TESTS=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# The Python package's tests, with Debian's Python (the one scripts/install-deps.sh equips),
# against the programs just built.
programs=$(cd "$build" && pwd)
LINEX_UTIL=$programs/tools/linex-util LINEX=$programs/linex \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
