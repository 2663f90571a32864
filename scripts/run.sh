#!/usr/bin/env bash
# Sets up, builds, and runs golden_live against the stand-in program. Extra arguments go to
# golden_live (for example --exact golden_list_empty, or --help). Set-up and build talk on
# standard error only, so standard output is exactly golden_live's: with HARNESS_BOOTSTRAP=1,
# `scripts/run.sh -Z unstable-options --format json` pipes into a JSON reader.
# A failed golden shows its diff, ended by a hint that names this script (GOLDEN_LIVE_DIFF and
# GOLDEN_LIVE_RERUN, unless the caller set them: GOLDEN_LIVE_DIFF= turns the diff off).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-run"
{
  "$root/scripts/setup.sh" run
  # Only the suite and the stand-in: the project's own tests (and GoogleTest) stay out.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOLDEN_LIVE_TESTS=OFF
  cmake --build "$build" --target golden_live kelda
} >&2
export GOLDEN_LIVE_DIFF="${GOLDEN_LIVE_DIFF-1}" GOLDEN_LIVE_RERUN="${GOLDEN_LIVE_RERUN-scripts/run.sh}"
exec "$build/golden_live" "$@"
