#!/usr/bin/env bash
# Configures the build directory $1 (default build/) the way examples/run-sample.sh and
# scripts/test.sh both build it, so that either one reuses what the other compiled: the same
# build type and the same compile flags. Further arguments go to cmake.
#
# Warnings are errors (LINEX_WERROR=ON): the supported compilers, GCC 12 and clang 14, build
# the project without a warning. With another compiler, set LINEX_WERROR=OFF in the
# environment, for both commands alike, or each will recompile everything the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINEX_WERROR="${LINEX_WERROR:-ON}" "$@" >/dev/null
