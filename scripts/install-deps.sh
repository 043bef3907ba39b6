#!/usr/bin/env bash
# Installs what a fresh Debian machine may lack, with apt-get (as root, or through sudo).
# Installs nothing when everything is already there.
#
#   scripts/install-deps.sh programs   what building linex and linex-util needs: CMake, g++, make,
#                                      zlib (linex-util reads gzip-compressed line lists)
#   scripts/install-deps.sh            that, and what the test suite needs: GoogleTest, gfortran,
#                                      setpriv, xmllint
# With LINEX_WITH_CLANG=1 also clang and its sanitizer runtime (scripts/sanitize.sh, fuzz.sh).
set -euo pipefail

missing=()
need() {  # need PACKAGE TEST-COMMAND...
  local pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$pkg")
}
need cmake           command -v cmake
need g++             command -v g++
need make            command -v make
need zlib1g-dev      test -e /usr/include/zlib.h
if [ "${1:-}" != programs ]; then
  need libgtest-dev    test -e /usr/include/gtest/gtest.h
  need libgmock-dev    test -e /usr/include/gmock/gmock.h
  need gfortran        command -v gfortran
  need util-linux      command -v setpriv
  need libxml2-utils   command -v xmllint
fi
if [ "${LINEX_WITH_CLANG:-0}" = 1 ]; then
  need clang              command -v clang++
  # The sanitizer runtimes sit in clang's own resource directory, wherever its version puts it.
  need libclang-rt-14-dev sh -c 'ls "$(clang++ -print-resource-dir)"/lib/linux/libclang_rt.asan-*.a'
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
