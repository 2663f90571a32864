#!/usr/bin/env bash
# Sets up and runs every test of the project: the normal build, the address/undefined sanitizer
# build, the thread sanitizer build of the harness, then golden_live itself against the stand-in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build_and_test() {  # dir, ctest filter, cmake args...
  local dir=$1 filter=$2
  shift 2
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/$dir"
  (cd "$root/$dir" && ctest --output-on-failure ${filter:+-R "$filter"})
}

build_and_test build "" -DCMAKE_BUILD_TYPE=Release
"$root/build/golden_live"
build_and_test build-asan "" -DCMAKE_BUILD_TYPE=Debug -DGOLDEN_LIVE_SANITIZE=address,undefined
build_and_test build-tsan "harness" -DCMAKE_BUILD_TYPE=Debug -DGOLDEN_LIVE_SANITIZE=thread
