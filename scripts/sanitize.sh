#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) and runs every
# test. The tests start the sanitized program itself; a sanitizer report there or in the tests
# fails the run (exit status 86, and RunDir fails the test that started the program).
set -euo pipefail
cd "$(dirname "$0")/.."
LINEX_WITH_CLANG=1 scripts/install-deps.sh
build=${SANITIZE_BUILD_DIR:-build-asan}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINEX_WERROR=ON \
  -DLINEX_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:exitcode=86:abort_on_error=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
