#!/usr/bin/env bash
# Sets up and runs every test of the project, each step announced by a "== step: ..." line and
# closed by "== done: ... (N s)": the layering check of the includes; for each configuration of
# CMakePresets.json (release, asan, tsan, then the Windows cross build "mingw" run under wine)
# configure, build and CTest, which runs the project's own tests (among them harness_package: the
# harness installed as a package with the example project, examples/, built and run against it),
# golden_live and each of its cases, golden_cases and each case file; scripts/run.sh's clean
# stdout; a short run of every fuzz target; the suite and the case files under Bazel in three
# shards each. WITH_WINDOWS=0 leaves the Windows part out.
#
# CTest runs as many tests at once as the machine has cores. On a machine of four cores or more
# the steps go in two lanes: this one, and one beside it whose output is kept in
# build-logs/beside.log and shown when it ends. A build keeps the cores busy; the tests mostly
# wait on children and timers, so each lane's tests run while the other lane builds. A failed
# step stops the steps not yet started in both lanes; the failed tests' own output follows the
# step's CTest report. The script ends with a table of step times and a line naming the steps
# that failed, if any.
#
# To add a step: write a function and call it through `step "<what it does>" <function> [args]`
# in one of the lanes below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WITH_WINDOWS=${WITH_WINDOWS:-1}
cores=$(nproc)
logs=$root/build-logs
lane=main

# step "<what>" command [args]: runs the command in a subshell that stops at its first failing
# command, and records how long it took and how it ended in $logs/steps.tsv. A failed step
# leaves $logs/stop behind, so that no lane starts another step.
step() {
  local what=$1
  shift
  if [ -e "$logs/stop" ]; then
    record "$what" 0 skipped
    return 0
  fi
  echo "== step: $what"
  local start=$SECONDS status
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  local took=$((SECONDS - start))
  if [ "$status" = 0 ]; then
    echo "== done: $what ($took s)"
    record "$what" "$took" passed
  else
    echo "== failed: $what ($took s, status $status)"
    record "$what" "$took" failed
    : >"$logs/stop"
  fi
}

record() {  # what, seconds, result
  printf '%s\t%s\t%s\t%s\t%s\n' "$((SECONDS - $2))" "$2" "$lane" "$3" "$1" >>"$logs/steps.tsv"
}

# CTest across all cores. When tests fail, their output as CTest logged it follows the report, so
# that the end of the step shows why (the report above lists them among passing ones).
run_ctest() {  # preset
  ctest --preset "$1" -j "$cores" && return 0
  local dir
  dir=$(python3 -c 'import json, sys
presets = json.load(open("CMakePresets.json"))["configurePresets"]
print(next(p["binaryDir"] for p in presets if p["name"] == sys.argv[1]).replace("${sourceDir}/", ""))' "$1")
  local log=$dir/Testing/Temporary/LastTest.log
  echo "== the output of the failed tests ($log):"
  # A test's record starts at "<n>/<total> Testing: <name>" and says "Test Failed." when it did.
  awk '/^[0-9]+\/[0-9]+ Testing: / { if (failed) printf "%s", record; record = ""; failed = 0 }
       { record = record $0 "\n" }
       /^Test Failed\./ { failed = 1 }
       END { if (failed) printf "%s", record }' "$log"
  return 1
}

preset_build_and_test() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  run_ctest "$1"
}

windows_build_and_test() {
  # wine runs headless and without input: no display and its diagnostics off. The toolchain file
  # gives CTest the wine command and the prefix in the build tree.
  unset DISPLAY WAYLAND_DISPLAY
  export WINEDEBUG=-all WINEPREFIX="$root/build-win/wineprefix"
  preset_build_and_test mingw </dev/null
  # The tests keep a wine server alive for a minute after them; end it now.
  sh cmake/wine_run.sh --end || true
}

# The two lanes, each about half of the work (a configuration's build and tests, the other steps
# where they even the lanes out).
main_lane() {
  step "release build and tests" preset_build_and_test release
  step "run.sh: set-up on stderr, only the reports of golden_live and golden_cases on stdout" \
    bash tests/run_script_test.sh
  step "Bazel: the suite and the case files in three shards each, checked from their JUnit files" \
    scripts/bazel_test.sh
  step "thread sanitizer build and tests" preset_build_and_test tsan
}

beside_lane() {
  step "address/undefined sanitizer build and tests" preset_build_and_test asan
  if [ "$WITH_WINDOWS" = 1 ]; then
    step "Windows cross build and tests under wine" windows_build_and_test
  fi
  step "fuzzing: every libFuzzer target for a short bounded time" scripts/fuzz.sh 20
}

summary() {
  echo "== step times:"
  printf '%6s %6s  %-7s %-8s %s\n' start took lane result step
  sort -s -n -k1,1 "$logs/steps.tsv" |
    awk -F '\t' '{ printf "%5ds %5ds  %-7s %-8s %s\n", $1, $2, $3, $4, $5 }'
  echo "== total: $SECONDS s on $cores cores"
}

cd "$root"
rm -rf "$logs"
mkdir -p "$logs"
step "set up the machine" scripts/setup.sh all
step "layering check (self-test, then the tree)" \
  sh -c 'python3 scripts/check_layers.py --self-test && python3 scripts/check_layers.py'
if [ "$cores" -ge 4 ]; then
  echo "== the other lane runs beside this one; its output follows when it ends ($logs/beside.log)"
  # Its own process group (job control on while it starts), so that an interrupted run ends it
  # with everything it started.
  set -m
  (lane=beside beside_lane) >"$logs/beside.log" 2>&1 </dev/null &
  beside=$!
  set +m
  trap 'kill -TERM -- "-$beside" 2>/dev/null || true' EXIT
  main_lane
  wait "$beside" || true
  trap - EXIT
  echo "== the other lane's output:"
  cat "$logs/beside.log"
else
  main_lane
  beside_lane
fi
summary
failed=$(awk -F '\t' '$4 == "failed" { print $5 }' "$logs/steps.tsv" | paste -sd ';' | sed 's/;/; /g')
if [ -n "$failed" ]; then
  echo "== FAILED: $failed"
  exit 1
fi
echo "== all steps passed"
