#!/usr/bin/env bash
# A campaign on a real Slurm: starts Debian's munge and slurm-wlm as a one-node cluster on this
# machine (munged, slurmctld and slurmd as root; proctrack/linuxproc and task/none, which need
# no cgroups; configuration, state and logs in a temporary directory), submits a campaign of 50
# runs over a generated line list as job arrays of 10 runs a task, waits for it, and checks that
# every run directory equals what a local 'campaign run' leaves, byte for byte (the outcomes but
# for their wall times). It runs two campaigns whose names hold % (mix_50%u, plain%x) and checks
# that their tasks' logs land inside them and their runs are done. Then it cancels a running
# array five times with scancel and checks that the runs it stopped keep no outcome. The daemons are stopped by their process ids, also on
# failure.
#
# It installs slurm-wlm and munge with apt-get when they are missing. It needs root: under any
# other user it says so and exits 0. Uses the programs built in $BUILD_DIR (default build/),
# building them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" != 0 ]; then
  echo "slurm-test: skipped: it starts munged, slurmctld and slurmd as root, and this is user $(id -un)"
  exit 0
fi

# Debian's packages; their services are not started on installation (policy-rc.d says no).
if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null || ! command -v sbatch >/dev/null ||
  ! command -v munged >/dev/null; then
  echo "slurm-test: installing slurm-wlm and munge" >&2
  made_policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends slurm-wlm munge >/dev/null
  if [ "$made_policy" = 1 ]; then rm -f /usr/sbin/policy-rc.d; fi
fi

build=${BUILD_DIR:-build}
if [ ! -x "$build/linex" ] || [ ! -x "$build/tools/linex-util" ]; then
  scripts/configure.sh "$build"
  cmake --build "$build" -j"$(nproc)" --target linex linex-util
fi
util=$(cd "$build" && pwd)/tools/linex-util

work=$(mktemp -d /tmp/linex-slurm.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/log"
chmod 700 "$work/munge"

stop_daemons() {
  local status=$?
  for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" != 0 ]; then
    echo "slurm-test: FAILED; the daemons' logs:" >&2
    tail -n 30 "$work"/log/*.log >&2 || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_daemons EXIT

# munge: a key of our own, the socket in the work directory.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" --log-file="$work/log/munged.log"

# A one-node cluster: this machine, its CPUs, ports chosen at random so that two tests on one
# machine do not meet.
node=$(hostname -s)
cpus=$(nproc)
memory=$(($(awk '/MemTotal/ { print int($2 / 1024) }' /proc/meminfo) / 2))
port=$((20000 + RANDOM % 20000))
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=linextest
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -c
slurmd
for i in $(seq 120); do
  state=$(sinfo -h -N -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  [ "$i" = 120 ] && { echo "slurm-test: the node is not idle after 60 s (state: '$state')" >&2; exit 1; }
  sleep 0.5
done
echo "slurm-test: one-node Slurm up: node $node, $cpus CPUs, ports $port and $((port + 1))"

# A generated list: 40,000 lines from 399 to 451 nm, and two campaigns of fifty 1-nm windows.
awk 'BEGIN { print "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select";
             srand(19); for (i = 0; i < 40000; i++)
               printf "%.4f,26.00,%.3f,%.3f,1e8,1e-5,1e-7,1\n", 399 + 52 * i / 40000, -3 + 3 * rand(), 20000 * rand() }' \
  >"$work/lines.csv"
"$util" pack "$work/lines.csv" "$work/lines.bin" >/dev/null
for c in slurm local; do
  "$util" campaign init "$work/$c" --list "$work/lines.bin" --wlbeg 400 --wlend 450 --step 1 --resolution 500000
done

# On Slurm: 5 tasks of 10 runs, in two arrays (at most 3 tasks each) to go through the split.
"$util" campaign submit "$work/slurm" --slurm --runs-per-task 10 --max-array 3 -- --time=10
for i in $(seq 600); do
  if "$util" campaign status "$work/slurm" >/dev/null 2>&1 && [ -z "$(squeue -h -o %i)" ]; then break; fi
  if [ "$i" = 600 ]; then
    "$util" campaign status "$work/slurm" || true
    squeue || true
    echo "slurm-test: the campaign did not finish within 5 minutes" >&2
    exit 1
  fi
  sleep 0.5
done
"$util" campaign status "$work/slurm"
again=$("$util" campaign submit "$work/slurm" --slurm --runs-per-task 10)
[ "$again" = "all 50 runs of $work/slurm are done: nothing to submit" ] ||
  { echo "slurm-test: submitting again gave: $again" >&2; exit 1; }

"$util" campaign run "$work/local" -j 2 >/dev/null

# Every run directory alike, file for file.
without_time() { grep -v '^wall_seconds ' "$1"; }
for run in "$work"/local/runs/*; do
  name=${run##*/}
  other=$work/slurm/runs/$name
  [ "$(ls -A "$run")" = "$(ls -A "$other")" ] ||
    { echo "slurm-test: run $name holds other files on Slurm: $(ls -A "$other")" >&2; exit 1; }
  for f in fort.12 fort.14 fort.93 campaign.out campaign.err campaign.lock; do
    cmp -s "$run/$f" "$other/$f" || { echo "slurm-test: run $name: $f differs" >&2; exit 1; }
  done
  [ "$(readlink "$run/fort.11")" = "$(readlink "$other/fort.11")" ] ||
    { echo "slurm-test: run $name: fort.11 links elsewhere" >&2; exit 1; }
  diff <(without_time "$run/campaign.outcome") <(without_time "$other/campaign.outcome") >/dev/null ||
    { echo "slurm-test: run $name: the outcomes differ" >&2; exit 1; }
done
logs=$(ls "$work/slurm/slurm/logs" | wc -l)
echo "slurm-test: 50 runs as 5 array tasks ($logs logs) on Slurm equal the local campaign byte for byte"

# Campaigns whose names hold %: Slurm expands %-sequences in the name of a task's log, and in
# the working directory it puts before a relative one. Each task must write its log inside its
# campaign (not in $work/mix_50root/slurm/logs for %u, nor nowhere for %x, which ends the task
# before it runs) and run its runs.
for name in 'mix_50%u' 'plain%x'; do
  c=$work/$name
  "$util" campaign init "$c" --list "$work/lines.bin" --wlbeg 400 --wlend 403 --step 1 --resolution 500000 >/dev/null
  "$util" campaign submit "$c" --slurm >/dev/null
done
for i in $(seq 240); do
  [ -z "$(squeue -h -o %i)" ] && break
  [ "$i" = 240 ] && { squeue || true; echo "slurm-test: the campaigns named with % did not finish within 2 minutes" >&2; exit 1; }
  sleep 0.5
done
for name in 'mix_50%u' 'plain%x'; do
  c=$work/$name
  "$util" campaign status "$c" >/dev/null || { "$util" campaign status "$c" >&2 || true; echo "slurm-test: $name: runs not done" >&2; exit 1; }
  logs=$(find "$c/slurm/logs" -name '*_*.log' | wc -l)
  [ "$logs" = 3 ] || { echo "slurm-test: $name: $logs task logs in its slurm/logs, not 3" >&2; exit 1; }
done
[ ! -e "$work/mix_50$(id -un)" ] || { echo "slurm-test: a campaign's logs went to $work/mix_50$(id -un)" >&2; exit 1; }
echo "slurm-test: campaigns named mix_50%u and plain%x ran on Slurm, each task's log inside its campaign"

# scancel of a running array, five times: Slurm signals every process of each task at once, the
# worker and the runs in any order. Runs that end every few hundredths of a second keep the worker
# busy reaping, where a run seen to end by SIGTERM before the worker's own signal was once taken
# for a failure. A run so stopped keeps no outcome (it is not a failure) and runs again next time.
"$util" campaign init "$work/stop" --list "$work/lines.bin" --wlbeg 400 --wlend 440 --step 0.1 \
  --resolution 500000 --command 'sleep 0.05' >/dev/null
outcomes() { find "$work/stop/runs" -name campaign.outcome | wc -l; }
for try in 1 2 3 4 5; do
  ended_before=$(outcomes)
  "$util" campaign submit "$work/stop" --slurm --runs-per-task 200 >/dev/null
  for i in $(seq 240); do
    [ "$(outcomes)" -ge $((ended_before + 10)) ] && break
    [ "$i" = 240 ] && { squeue || true; echo "slurm-test: scancel try $try: the runs did not start within 2 minutes" >&2; exit 1; }
    sleep 0.1
  done
  job=$(squeue -h -o %F | head -n 1)
  scancel "$job"
  for i in $(seq 120); do
    [ -z "$(squeue -h -o %i)" ] && break
    [ "$i" = 120 ] && { squeue || true; echo "slurm-test: scancel try $try: the tasks did not end within 60 s" >&2; exit 1; }
    sleep 0.5
  done
  said=$("$util" campaign status "$work/stop" 2>/dev/null || true)
  case "$said" in
    *", 0 failed, 0 running, "*) ;;
    *) echo "slurm-test: scancel try $try: a stopped run failed:" >&2; echo "$said" >&2; exit 1 ;;
  esac
done
echo "slurm-test: 5 times scancel of a running array: every stopped run pending again, none failed"
echo "slurm-test: 3 passed, 0 failed"
