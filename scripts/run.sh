#!/usr/bin/env bash
# Sets up, builds, and runs golden_live and then golden_cases (the case files of tests/cases/)
# against the stand-in program. Extra arguments go to both (for example --exact
# golden_list_empty, or -q). Set-up and build talk on standard error only, so standard output is
# exactly the two reports: with HARNESS_BOOTSTRAP=1, `scripts/run.sh -Z unstable-options --format
# json` pipes into a JSON reader. The status is golden_live's, or golden_cases' when that alone
# failed. A failed golden shows its diff, ended by a hint that names this script
# (GOLDEN_LIVE_DIFF and GOLDEN_LIVE_RERUN, unless the caller set them: GOLDEN_LIVE_DIFF= turns the
# diff off).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-run"
{
  "$root/scripts/setup.sh" run
  # Only the suite and the stand-in: the project's own tests (and GoogleTest) stay out.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOLDEN_LIVE_TESTS=OFF
  cmake --build "$build" --target golden_live golden_cases kelda
} >&2
export GOLDEN_LIVE_DIFF="${GOLDEN_LIVE_DIFF-1}" GOLDEN_LIVE_RERUN="${GOLDEN_LIVE_RERUN-scripts/run.sh}"
status=0
"$build/golden_live" "$@" || status=$?
"$build/golden_cases" "$@" || { [ "$status" != 0 ] || status=$?; }
exit "$status"
