#!/usr/bin/env bash
# compare-behaviour.sh REF: does this tree's linex and linex-util behave byte for byte as those
# of commit REF?
#
# Builds the programs (linex, linex-util; no tests) of REF, exported with `git archive` into a
# temporary directory, and of the working tree as it stands (uncommitted changes included), each
# in a build directory of its own; makes the inputs once (with this tree's bench generator and
# tool); then runs the same scenarios with each pair of programs, in the same absolute
# directory, one side after the other, and compares every file the scenario leaves (content,
# type, link target), every standard output and error and every exit status. Prints one row per
# scenario, `same` or `different`, the differences below, and exits 1 when any scenario differs
# (2 when it cannot compare).
#
# The scenarios: linex on a whole list in air and in vacuum, a 1 nm window in 300,000 records,
# a sparse 2,000,000-record list, the bundled sample, windows below and above the list, a
# missing list and an empty header; and the tool's init, pack of every input kind (CSV, VALD,
# NIST, MOOG, Turbospectrum, gzip, a merge), every dump kind as table and CSV, check, repair and
# its dry run, plot (SVG), and a campaign (init, status, run, rerun, status --csv, submit
# --dry-run, init again, init --force).
#
# Wall times (in campaign outcomes, `status --csv` and the run summary) are replaced by `<s>`
# before the comparison, the temporary directory's name by `<work>`, and the code addresses of
# a failure report's traceback (which move with any change to the program's code) by `<pc>`;
# nothing else is normalised. Both sides run in the same directory, with the programs copied to
# the same names, so the paths they print agree.
#
#   COMPARE_WORK=DIR   work there (made if missing; kept) instead of a removed temporary one
#   COMPARE_JOBS=N     parallel build jobs (default: nproc)
set -Eeuo pipefail

if [ $# -ne 1 ]; then
  echo "usage: scripts/compare-behaviour.sh REF" >&2
  exit 2
fi
ref=$1
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${COMPARE_JOBS:-$(nproc)}
trap 'echo "compare-behaviour: stopped at line $LINENO; nothing compared" >&2; exit 2' ERR
git -C "$root" rev-parse --verify --quiet "$ref^{commit}" >/dev/null ||
  { echo "compare-behaviour: $ref is not a commit" >&2; exit 2; }

if [ -n "${COMPARE_WORK:-}" ]; then
  work=$COMPARE_WORK
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/linex-compare.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# --- builds -------------------------------------------------------------------------------

build_programs() {  # SOURCE BUILD [TARGETS...]: configures like scripts/configure.sh, no tests
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINEX_WERROR=OFF \
    -DLINEX_TESTS=OFF "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j"$jobs" --target linex linex-util >>"$build.log" 2>&1 ||
    { echo "compare-behaviour: the build in $build failed; see $build.log" >&2; return 1; }
}

echo "== building $ref and this tree in $work"
rm -rf "$work/ref-src"
mkdir -p "$work/ref-src"
git -C "$root" archive "$ref" | tar -x -C "$work/ref-src"
build_programs "$work/ref-src" "$work/build-ref" &
ref_build=$!
build_programs "$root" "$work/build-new" -DLINEX_BENCH=ON
cmake --build "$work/build-new" -j"$jobs" --target linex-bench-gen >>"$work/build-new.log" 2>&1
wait "$ref_build" || exit 2
gen=$work/build-new/bench/linex-bench-gen
new_util=$work/build-new/tools/linex-util

# --- inputs, made once ----------------------------------------------------------------------

in=$work/inputs
rm -rf "$in"
mkdir -p "$in"
echo "== making the inputs"
make_inputs() {  # failing at the first command that fails (set -e does not hold in a || list)
  local d
  for d in whole-air whole-vacuum window-1nm sparse-2m short; do mkdir -p "$in/$d" || return 1; done
  "$gen" "$in/whole-air" --records 300000 --window whole &&
    "$gen" "$in/whole-vacuum" --records 300000 --window whole --vacuum &&
    "$gen" "$in/window-1nm" --records 300000 --window 1nm &&
    "$gen" "$in/sparse-2m" --records 2000000 --window 1nm --sparse &&
    "$gen" "$in/short" --records 20000 --window whole --from-nm 400 --to-nm 600 &&
    "$new_util" init "$in/sample" --wlbeg 500 --wlend 520 --resolution 500000 &&
    "$new_util" pack "$root/examples/sample_lines.csv" "$in/sample/fort.11"
}
make_inputs >"$in/make.log" 2>&1 || { echo "compare-behaviour: making the inputs failed; see $in/make.log" >&2; exit 2; }

cat >"$in/star.vald" <<'EOF'
  6500.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro
                                                                    Damping parameters   Lande  Central
Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference
'C 1',        1930.9050,   1.2637, 1.0, -0.351, 8.590,-5.470, -7.560,  1.000, 0.500, 'QX01 wl:QX01 gf:QX01 C'
'Fe 2',       6516.0766,   2.8914, 1.0, -3.372, 8.480,-6.530, -7.880,  1.330, 0.400, 'QX02 wl:QX02 gf:QX03 Fe+'
'Ti 1',       6554.2230,   1.4432, 1.0, -1.150, 7.870,-6.070, 284.261,  1.070, 0.606, '   9 wl:QX17   9 gf:QX17 Ti'
'MgH 1',      6560.5000,   0.8000, 1.0, -2.000, 0.000, 0.000,  0.000,  0.999, 0.010, 'QX18 MgH'
'H 1',        6562.7970,  10.1988, 1.0,  0.710, 8.766, 2.000,  3.000,  0.000, 0.900, 'QX19 H'
'Ca 1',       6572.7860,   0.0000, 1.0, -4.240, 3.560, 0.000, 237.247,  1.500, 0.300, 'QX20 Ca'
'invented_model_T05000G45.krz',
'H :  0.92','He: -1.11',
'Es:-20.00','END'
* oscillator strengths were scaled by the solar isotopic ratios.
 References:
  1. QX01: an invented reference
EOF
cat >"$in/lines.nist.csv" <<'EOF'
element,sp_num,obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm),unc_ritz_wl,Aki(s^-1),log_gf,Acc,Ei(cm-1),Ek(cm-1),g_i,g_k
"Fe","2","","","651.60766","0.0003","1.1112e+04","-3.372","C","(23320.714)","38663.133","8","6"
"Ti","1","=""655.42230?""","","655.4223","","","[-1.150]","D","11640.193","26893.318","5","5"
"Fe","1","650.00000","","","","","-1.000","C","12000.000","27380.000","9","7"
EOF
cat >"$in/lines.moog" <<'EOF'
Invented lines, 4990-5050 A
  4999.503      22.0     0.826     0.306   285.259
  5001.863      26.0     3.881    -0.010    -7.550
  5005.711      26.0     3.884    -0.180   382.255
  5018.440      26.1     2.891    -1.350    -7.880
  5041.612      20.0     2.521    -0.341    -7.560
EOF
cat >"$in/lines.ts" <<'EOF'
'  20.000            '    1       1
'Ca I    '
  5041.612  2.521 -0.341 -7.560    3.0  1.349E+08 'x' 'x' 0.0 1.0 'Ca I  4s4p 3P  4s5s 3S'
'  22.000            '    1       1
'Ti I    '
  4999.503  0.826  0.306  285.259 11.0  8.318E+07 'x' 'x' 0.0 1.0 'Ti I'
'  26.000            '    1       2
'Fe I    '
  5001.863  3.881 -0.010 -7.550    7.0  1.862E+08 'x' 'x' 0.0 1.0 'Fe I'
  5005.711  3.884 -0.180  382.255  9.0  2.455E+08 'x' 'x' 0.0 1.0 'Fe I'
'  26.000            '    2       1
'Fe II   '
  5018.440  2.891 -1.350 -7.880    6.0  3.236E+08 'x' 'x' 0.0 1.0 'Fe II'
EOF
gzip -n -c "$in/star.vald" >"$in/star.vald.gz"
gzip -n -c "$root/examples/sample_lines.csv" >"$in/sample_lines.csv.gz"
cp "$root/examples/sample_lines.csv" "$in/sample_lines.csv"

# --- the scenarios, run with the programs in $bin, in $run/<scenario> ------------------------

run=$work/run
bin=$work/bin
console=""  # the scenario's folder of standard outputs, errors and statuses

# step NAME [VAR=VALUE...] PROGRAM ARGS...: runs in the working directory, keeps its standard
# output, standard error and exit status as NAME.out, NAME.err and NAME.status.
step() {
  local name=$1 status=0
  shift
  env "$@" </dev/null >"$console/$name.out" 2>"$console/$name.err" || status=$?
  echo "$status" >"$console/$name.status"
}

# A scenario's directory: DIR (the files the programs leave) and DIR.console.
begin() {
  mkdir -p "$run/$1" "$run/$1.console"
  console=$run/$1.console
  cd "$run/$1"
}

copy_input() {  # FROM TO: a copy that keeps holes and times (the campaign records the list's time)
  cp -a --sparse=always "$1" "$2"
}

linex_scenarios() {
  local s
  for s in whole-air whole-vacuum window-1nm sparse-2m sample; do
    begin "linex-$s"
    copy_input "$in/$s/." .
    step linex "$bin/linex"
  done

  begin linex-below-list
  step init "$bin/linex-util" init . --wlbeg 200 --wlend 210 --resolution 500000
  copy_input "$in/short/fort.11" fort.11
  step linex "$bin/linex"

  begin linex-above-list
  step init "$bin/linex-util" init . --wlbeg 900 --wlend 910 --resolution 500000 --vacuum
  copy_input "$in/short/fort.11" fort.11
  step linex "$bin/linex"

  begin linex-missing-list
  step init "$bin/linex-util" init . --wlbeg 500 --wlend 510 --resolution 500000
  step linex "$bin/linex"

  begin linex-empty-header
  copy_input "$in/short/." .
  : >fort.93
  step linex "$bin/linex"
}

help_texts() {
  begin help
  step linex-help "$bin/linex" --help
  step linex-version "$bin/linex" --version
  step linex-arguments "$bin/linex" fort.11
  step util-help "$bin/linex-util" help
  step util-version "$bin/linex-util" --version
  step util-unknown "$bin/linex-util" frobnicate
  local c
  for c in init pack dump plot check repair campaign; do step "util-$c-help" "$bin/linex-util" "$c" --help; done
}

tool_init() {
  begin tool-init
  step air "$bin/linex-util" init air --wlbeg 500 --wlend 520 --resolution 500000
  step vacuum "$bin/linex-util" init vacuum --wlbeg 300.5 --wlend 301 --resolution 80000 --vacuum --nlines 7
  step again "$bin/linex-util" init air --wlbeg 500 --wlend 520 --resolution 500000
  step force "$bin/linex-util" init air --wlbeg 510 --wlend 530 --resolution 300000 --force
  step bad-window "$bin/linex-util" init bad --wlbeg 520 --wlend 500 --resolution 500000
}

tool_pack() {
  begin tool-pack
  copy_input "$in/." inputs
  rm -rf inputs/whole-air inputs/whole-vacuum inputs/window-1nm inputs/sparse-2m inputs/short inputs/sample
  step csv "$bin/linex-util" pack inputs/sample_lines.csv csv.bin
  step csv-gz "$bin/linex-util" pack inputs/sample_lines.csv.gz csv-gz.bin
  step vald "$bin/linex-util" pack inputs/star.vald vald.bin
  step vald-gz "$bin/linex-util" pack inputs/star.vald.gz vald-gz.bin
  step nist "$bin/linex-util" pack inputs/lines.nist.csv nist.bin
  step moog "$bin/linex-util" pack inputs/lines.moog moog.bin
  step ts "$bin/linex-util" pack inputs/lines.ts ts.bin
  step merge "$bin/linex-util" pack inputs/star.vald.gz inputs/lines.nist.csv merge.bin
  step keep-duplicates "$bin/linex-util" pack inputs/star.vald inputs/lines.nist.csv keep.bin --keep-duplicates
  step stdin sh -c '"$0" pack - stdin.bin --format moog <inputs/lines.moog' "$bin/linex-util"
  step over-input "$bin/linex-util" pack inputs/lines.moog inputs/lines.moog
  step over-other "$bin/linex-util" pack inputs/lines.moog inputs/lines.ts
}

tool_run_files() {  # dump, check, repair and plot on the sample run and damaged copies of it
  begin tool-run-files
  copy_input "$in/sample" sample
  (cd sample && step linex "$bin/linex")
  local kind file form
  for kind in list:fort.11 compact:fort.12 full:fort.14 header:fort.93; do
    file=${kind#*:}
    kind=${kind%%:*}
    step "dump-$kind" "$bin/linex-util" dump "sample/$file" --kind "$kind" --limit 50
    step "dump-$kind-csv" "$bin/linex-util" dump "sample/$file" --kind "$kind" --csv
    step "dump-$kind-guessed" "$bin/linex-util" dump "sample/$file" --limit 3
  done
  step dump-stream sh -c '"$0" dump /dev/stdin --kind full --csv <sample/fort.14' "$bin/linex-util"
  step dump-wrong-kind "$bin/linex-util" dump sample/fort.12 --kind full
  step check-clean "$bin/linex-util" check sample
  step plot "$bin/linex-util" plot sample/fort.14 -o sample.svg
  step plot-all "$bin/linex-util" plot sample/fort.14 -o sample-all.svg --range all --title 'a <title> & more'
  step plot-range "$bin/linex-util" plot sample/fort.14 -o sample-range.svg --range 505 506 --header sample/fort.93

  # A killed run: records past NLINES, the last one cut short.
  cp -a sample killed
  cat sample/fort.12 >>killed/fort.12
  # (a whole file read and cut, not a pipe: a reader stopped early would fail the pipeline)
  cat sample/fort.14 sample/fort.14 >twice.14
  head -c "$(($(stat -c %s sample/fort.14) * 3 / 2 - 5))" twice.14 >killed/fort.14
  rm twice.14
  step check-killed "$bin/linex-util" check killed
  step repair-dry-run "$bin/linex-util" repair killed --dry-run
  step repair "$bin/linex-util" repair killed
  step check-repaired "$bin/linex-util" check killed
  step linex-rerun sh -c 'cd killed && "$0"' "$bin/linex"
  step repair-refused "$bin/linex-util" repair sample/fort.11
}

tool_campaign() {
  begin tool-campaign
  copy_input "$in/sample/fort.11" list.bin
  local c=(init camp --list "$PWD/list.bin" --wlbeg 500 --wlend 520 --step 5 --resolution 500000)
  step init "$bin/linex-util" campaign "${c[@]}"
  step status-new "$bin/linex-util" campaign status camp
  step submit-dry-run-new "$bin/linex-util" campaign submit camp --slurm --runs-per-task 3 --dry-run -- --time=1:00:00
  step run "$bin/linex-util" campaign run camp -j 2
  step rerun "$bin/linex-util" campaign run camp
  step status "$bin/linex-util" campaign status camp --verify
  step status-csv "$bin/linex-util" campaign status camp --csv
  step submit-dry-run "$bin/linex-util" campaign submit camp --slurm --runs-per-task 2 --dry-run
  step init-again "$bin/linex-util" campaign "${c[@]}"
  step init-force "$bin/linex-util" campaign "${c[@]}" --force
  step status-after "$bin/linex-util" campaign status camp --csv
}

run_side() {  # NAME BUILD: every scenario with the programs of BUILD; results in $work/NAME
  rm -rf "$run" "$bin" "${work:?}/$1"
  mkdir -p "$run" "$bin"
  cp "$2/linex" "$bin/linex"
  cp "$2/tools/linex-util" "$bin/linex-util"
  linex_scenarios
  help_texts
  tool_init
  tool_pack
  tool_run_files
  tool_campaign
  cd "$work"
  mv "$run" "$work/$1"
}

echo "== running the scenarios with $ref"
run_side ref "$work/build-ref"
echo "== running the scenarios with this tree"
run_side new "$work/build-new"

# --- the comparison -----------------------------------------------------------------------

# Wall times and the work directory's name in every text file the scenarios left (a file with a
# NUL byte is binary and left as it is): outcomes' wall_seconds lines, status --csv's wall_seconds,
# the run summary's "; 12.3 s".
normalise() {
  find "$1" -type f -print0 | while IFS= read -r -d '' f; do
    if LC_ALL=C grep -qaP '\x00' "$f"; then continue; fi
    sed -i -E -e "s/$work_pattern/<work>/g" \
      -e 's/^(wall[a-z_]*[ =:]+)[0-9.]+/\1<s>/' \
      -e 's/; [0-9]+(\.[0-9]+)? s$/; <s> s/' \
      -e 's/^(linex +)[0-9A-F]{8,16}( +Unknown)/\1<pc>\2/' "$f"
  done
  normalise_csv "$1"
}

# status --csv: the wall_seconds column, wherever its header puts it.
normalise_csv() {
  local f
  for f in "$1"/*.console/status*.out; do
    [ -f "$f" ] || continue
    awk -F, -v OFS=, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "wall_seconds") w = i }
                      NR > 1 && w && $w != "" { $w = "<s>" } { print }' "$f" >"$f.tmp" && mv "$f.tmp" "$f"
  done
}

work_pattern=$(printf '%s' "$work" | sed 's/[][\\/.*^$|+?(){}]/\\&/g')
normalise "$work/ref"
normalise "$work/new"

echo
printf '%-26s %s\n' scenario result
different=0
report=$work/differences.txt
: >"$report"
for dir in "$work/ref"/*/; do
  name=$(basename "$dir")
  [ "${name%.console}" = "$name" ] || continue
  if diff -r --no-dereference "$work/ref/$name" "$work/new/$name" >>"$report" 2>&1 &&
    diff -r "$work/ref/$name.console" "$work/new/$name.console" >>"$report" 2>&1; then
    printf '%-26s %s\n' "$name" same
  else
    printf '%-26s %s\n' "$name" different
    different=1
  fi
done
if [ "$different" = 1 ]; then
  echo
  echo "differences (ref < > this tree):"
  head -n 200 "$report"
  exit 1
fi
