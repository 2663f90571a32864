#!/usr/bin/env bash
# Soak (not part of CI): runs the whole suite N times (default 300) against the stand-in, shuffled
# with a new seed each time, with two workers and a private TMPDIR, and counts failed runs,
# directories left in TMPDIR, and what each golden_live process still held when it exited: open
# descriptors beyond those it started with, and children (ended or not) it had not reaped. A
# small preloaded library reports the latter two from inside the process as it exits; a
# one-case reference run gives the descriptors every run keeps (the stop-signal watch).
# Prints one summary line; the status is non-zero on any failure, leftover or growth.
#
#   scripts/soak.sh [runs]        BUILD=<dir> picks the build (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
build=${BUILD:-$root/build}
golden_live="$build/golden_live"
if [[ ! -x "$golden_live" ]]; then
  echo "soak: $golden_live is missing; build it first (cmake --build $build --target golden_live kelda)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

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
