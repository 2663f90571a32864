#!/usr/bin/env bash
# Sets up, builds, and runs golden_live against the stand-in program. Extra arguments go to
# golden_live (for example --exact golden_list_empty, or --help). Set-up and build talk on
# standard error only, so standard output is exactly golden_live's: with HARNESS_BOOTSTRAP=1,
# `scripts/run.sh -Z unstable-options --format json` pipes into a JSON reader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-run"
{
  "$root/scripts/setup.sh" run
  # Only the suite and the stand-in: the project's own tests (and GoogleTest) stay out.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOLDEN_LIVE_TESTS=OFF
  cmake --build "$build" --target golden_live kelda
} >&2
exec "$build/golden_live" "$@"
