#!/usr/bin/env bash
# Installs what a fresh Debian machine may lack, with apt-get (as root, or through sudo).
# Installs nothing when everything is already there.
#
#   scripts/install-deps.sh programs   what building linex and linex-util needs: CMake, g++, make,
#                                      zlib (linex-util reads gzip-compressed line lists)
#   scripts/install-deps.sh python     what installing the Python package needs: Debian's Python
#                                      with numpy, venv, setuptools and wheel
#   scripts/install-deps.sh            the programs' and the package's needs, and what the test
#                                      suite needs: GoogleTest, gfortran, setpriv, xmllint, pytest,
#                                      pandas, astropy, ipykernel, nbconvert
#
# The Python packages are Debian's, for Debian's /usr/bin/python3 (another python3 earlier on
# PATH, such as a pyenv build, does not see them).
# With LINEX_WITH_CLANG=1 also clang and its sanitizer runtime (scripts/sanitize.sh, fuzz.sh).
# With LINEX_WITH_RSVG=1 also rsvg-convert (librsvg2-bin), which linex-util plot needs for PNG and
# PDF output (SVG needs nothing); without it those tests are skipped.
set -euo pipefail

missing=()
need() {  # need PACKAGE TEST-COMMAND...
  local pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$pkg")
}
py=/usr/bin/python3
if [ "${1:-}" != python ]; then
  need cmake           command -v cmake
  need g++             command -v g++
  need make            command -v make
  need zlib1g-dev      test -e /usr/include/zlib.h
fi
if [ "${1:-}" != programs ]; then
  need python3             test -x $py
  need python3-numpy       $py -c 'import numpy'
  # A virtual environment gets its pip from the wheel python3-venv brings along.
  need python3-venv        sh -c "$py -c 'import venv' && ls /usr/share/python-wheels/pip-*.whl"
  need python3-setuptools  $py -c 'import setuptools'
  need python3-wheel       $py -c 'import wheel'
fi
if [ "${1:-}" != programs ] && [ "${1:-}" != python ]; then
  need libgtest-dev    test -e /usr/include/gtest/gtest.h
  need libgmock-dev    test -e /usr/include/gmock/gmock.h
  need gfortran        command -v gfortran
  need util-linux      command -v setpriv
  need libxml2-utils   command -v xmllint
  need python3-pytest  $py -c 'import pytest'
  need python3-pandas  $py -c 'import pandas'
  # Optional for the package, as pandas is: astropy tables, and a notebook run headless through
  # a Jupyter kernel of the package's own.
  need python3-astropy    $py -c 'import astropy'
  need python3-ipykernel  $py -c 'import ipykernel'
  need jupyter-nbconvert  command -v jupyter-nbconvert
fi
if [ "${LINEX_WITH_CLANG:-0}" = 1 ]; then
  need clang              command -v clang++
  # The sanitizer runtimes sit in clang's own resource directory, wherever its version puts it.
  need libclang-rt-14-dev sh -c 'ls "$(clang++ -print-resource-dir)"/lib/linux/libclang_rt.asan-*.a'
fi
if [ "${LINEX_WITH_RSVG:-0}" = 1 ]; then
  need librsvg2-bin       command -v rsvg-convert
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
