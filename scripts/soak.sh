#!/usr/bin/env bash
# Soak (not part of CI): runs the whole suite N times (default 300) against the stand-in, shuffled
# with a new seed each time, with two workers and a private TMPDIR, and counts failed runs,
# directories left in TMPDIR, and what each golden_live process still held when it exited: open
# descriptors beyond those it started with, and children (ended or not) it had not reaped. A
# small preloaded library reports the latter two from inside the process as it exits; a
# one-case reference run gives the descriptors every run keeps (the stop-signal watch).
# Prints one summary line; the status is non-zero on any failure, leftover or growth.
#
# With --signals, it instead sends SIGHUP, SIGQUIT and SIGTERM, N times each (default 100) with
# one and with four workers, at a random moment in the first 200 ms of a whole run against the
# fake program (one call hangs, another leaves a process in a session of its own holding its
# output), and counts runs that did not end by the signal, directories left in TMPDIR, and
# processes of the run still running afterwards (found by a variable in their environment).
#
#   scripts/soak.sh [runs]              BUILD=<dir> picks the build (default build/)
#   scripts/soak.sh --signals [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
signals=0
if [[ ${1:-} == --signals ]]; then
  signals=1
  shift
fi
runs=${1:-$((signals ? 100 : 300))}
build=${BUILD:-$root/build}
golden_live="$build/golden_live"
if [[ ! -x "$golden_live" ]]; then
  echo "soak: $golden_live is missing; build it first (cmake --build $build --target golden_live kelda)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

# One signalled run; sets run_status, run_left (entries left in TMPDIR) and run_running
# (processes of the run still running). A background job of a script starts with SIGINT and
# SIGQUIT ignored, which golden_live would keep: env puts them back to their defaults.
signal_run() {
  local signal=$1 workers=$2 mark=$3 pid pids name
  name=$(basename "$golden_live")
  name=${name:0:15}
  run_status=0
  env --default-signal=INT,QUIT TMPDIR="$work/tmp" TEST_TMPDIR="$work/tmp" KELDA_BINARY="$build/fake_kelda" \
    FAKE_KELDA_INHERITED="inherited value" FAKE_KELDA_EXPECT_CWD="$PWD" \
    FAKE_KELDA_TEMP_DIR="$work/tmp" FAKE_KELDA_FAULT=list.daemon_holds_stdout,list_psyches.hangs \
    FAKE_KELDA_RUN_MARK="$mark" "$golden_live" --test-threads "$workers" >"$work/out" 2>&1 &
  pid=$!
  # The moment counts from golden_live's start: before it, the shell's child and then env would
  # lose a SIGQUIT they still ignore. (The kernel keeps 15 bytes of a program's name.)
  while kill -0 "$pid" 2>/dev/null && [[ $(cat "/proc/$pid/comm" 2>/dev/null) != "$name" ]]; do
    sleep 0.001
  done
  sleep "$(printf '0.%03d' $((RANDOM % 200)))"
  kill -"$signal" "$pid" 2>/dev/null || true
  { wait "$pid"; } 2>/dev/null || run_status=$?
  run_left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | wc -l)
  rm -rf "${work:?}/tmp/"*
  pids=$(grep -lsxz "FAKE_KELDA_RUN_MARK=$mark" /proc/[0-9]*/environ | cut -d/ -f3 || true)
  run_running=$(echo -n "$pids" | grep -c . || true)
  # Whatever is left must not outlive the soak.
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
}

if ((signals)); then
  if [[ ! -x "$build/fake_kelda" ]]; then
    echo "soak: $build/fake_kelda is missing; build it first (cmake --build $build --target fake_kelda)" >&2
    exit 2
  fi
  ulimit -c 0  # SIGQUIT would leave core files
  total=0 wrong=0 left_total=0 running_total=0
  for signal in HUP QUIT TERM; do
    expected=$((128 + $(kill -l "$signal")))
    for workers in 1 4; do
      for ((i = 1; i <= runs; i++)); do
        signal_run "$signal" "$workers" "soak-$$-$signal-$workers-$i"
        status=$run_status left=$run_left running=$run_running
        total=$((total + 1))
        if [[ "$status" != "$expected" || "$left" != 0 || "$running" != 0 ]]; then
          echo "soak: SIG$signal, $workers worker(s), run $i: status $status (expected $expected)," \
            "$left left in TMPDIR, $running processes still running" >&2
          tail -n 5 "$work/out" >&2
        fi
        [[ "$status" == "$expected" ]] || wrong=$((wrong + 1))
        left_total=$((left_total + left))
        running_total=$((running_total + running))
      done
    done
  done
  echo "soak: $total signalled runs (SIGHUP, SIGQUIT, SIGTERM with 1 and 4 workers, $runs each," \
    "at 0-199 ms): $wrong not ended by the signal, $left_total left in TMPDIR," \
    "$running_total processes of the run still running"
  [[ $wrong == 0 && $left_total == 0 && $running_total == 0 ]]
  exit
fi

# At load, the descriptors open; at exit (after every destructor of the program), those open and
# the children not reaped, appended as one line to SOAK_REPORT. LD_PRELOAD is dropped at once so
# that the program's own children run without it.
cat >"$work/exit_report.c" <<'EOF'
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fds_at_start = -1;

static int open_fds(void) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  for (struct dirent* e; (e = readdir(dir));) {
    if (isdigit((unsigned char)e->d_name[0])) ++count;
  }
  closedir(dir);
  return count - 1; /* the directory's own descriptor */
}

static int unreaped_children(void) {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  const int self = getpid();
  int count = 0;
  for (struct dirent* e; (e = readdir(proc));) {
    if (!isdigit((unsigned char)e->d_name[0])) continue;
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    FILE* f = fopen(path, "r");
    if (!f) continue;
    const char* got = fgets(line, sizeof line, f);
    fclose(f);
    const char* end = got ? strrchr(line, ')') : NULL;
    char state;
    int ppid;
    if (end && sscanf(end + 1, " %c %d", &state, &ppid) == 2 && ppid == self) ++count;
  }
  closedir(proc);
  return count;
}

__attribute__((constructor)) static void at_start(void) {
  unsetenv("LD_PRELOAD");
  fds_at_start = open_fds();
}

__attribute__((destructor)) static void at_exit(void) {
  const char* report = getenv("SOAK_REPORT");
  if (!report) return;
  const int fds = open_fds(), children = unreaped_children();
  FILE* out = fopen(report, "a");
  if (!out) return;
  fprintf(out, "%d %d\n", fds - fds_at_start, children);
  fclose(out);
}
EOF
cc -shared -fPIC -O2 -o "$work/exit_report.so" "$work/exit_report.c"

# One run; prints "<status> <extra descriptors> <unreaped children>" ("- -" when the process
# did not exit normally, so that nothing was reported).
soak_run() {
  local report="$work/report" status=0
  rm -f "$report"
  env TMPDIR="$work/tmp" HARNESS_SHUFFLE=1 HARNESS_SHUFFLE_SEED="$1" HARNESS_TEST_THREADS=2 \
    SOAK_REPORT="$report" LD_PRELOAD="$work/exit_report.so" "$golden_live" "${@:2}" \
    >"$work/out" 2>&1 || status=$?
  if [[ -s "$report" ]]; then
    echo "$status $(cat "$report")"
  else
    echo "$status - -"
  fi
}

read -r ref_status ref_fds ref_children < <(soak_run 1 --exact golden_list_empty)
if [[ "$ref_status" != 0 || "$ref_fds" == - ]]; then
  echo "soak: the reference run failed (status $ref_status):" >&2
  cat "$work/out" >&2
  exit 1
fi

seed_base=$(( (RANDOM << 15) | RANDOM ))
failures=0 grown=0 unreaped=0 max_fds=$ref_fds
for ((i = 1; i <= runs; i++)); do
  seed=$((seed_base + i))
  read -r status fds children < <(soak_run "$seed")
  if [[ "$status" != 0 ]]; then
    failures=$((failures + 1))
    echo "soak: run $i (seed $seed) failed with status $status" >&2
    tail -n 20 "$work/out" >&2
  fi
  if [[ "$fds" == - ]]; then
    grown=$((grown + 1))
    continue
  fi
  if ((fds > max_fds)); then max_fds=$fds; fi
  if ((fds > ref_fds)); then grown=$((grown + 1)); fi
  unreaped=$((unreaped + children))
done
left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | wc -l)

echo "soak: $runs runs (2 workers, shuffled, seeds $((seed_base + 1))..$((seed_base + runs))):" \
  "$failures failed, $left left in TMPDIR, descriptors at exit +$ref_fds (reference) / max +$max_fds," \
  "$grown runs with more, $unreaped unreaped children"
[[ $failures == 0 && $left == 0 && $grown == 0 && $unreaped == 0 ]]
