#!/usr/bin/env bash
# Sets up and runs every test of the project, one step after another, each announced by a
# "== step: ..." line: the layering check of the includes; for each configuration of
# CMakePresets.json (release, asan, tsan, then the Windows cross build "mingw" run under wine)
# configure, build and CTest, which runs the project's own tests, golden_live and each of its
# cases, golden_cases and each case file; and, after the release build, the harness installed as
# a package with the example project (examples/) built and run against it; scripts/run.sh's clean
# stdout; a short run of every fuzz target; the suite and the case files under Bazel in three
# shards each. WITH_WINDOWS=0 leaves the Windows part out.
#
# To add a step: write a function and call it through `step "<what it does>" <function> [args]`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WITH_WINDOWS=${WITH_WINDOWS:-1}

step() {  # description, command...
  local what=$1
  shift
  echo "== step: $what"
  local start=$SECONDS
  "$@"
  echo "== done: $what ($((SECONDS - start)) s)"
}

preset_build_and_test() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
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

example_against_installed_package() {
  # The harness as other projects get it: installed into a scratch prefix, the example project
  # built against that alone, and its whole run and per-case CTest entries run.
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/harness-package.XXXXXX")
  cmake --install build --prefix "$scratch/prefix" >/dev/null
  cmake -S examples -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
  cmake --build "$scratch/build"
  (cd "$scratch/build" && ctest --output-on-failure -N | tail -1 && ctest --output-on-failure)
  rm -rf "$scratch"
}

cd "$root"
step "set up the machine" scripts/setup.sh
step "layering check (self-test, then the tree)" \
  sh -c 'python3 scripts/check_layers.py --self-test && python3 scripts/check_layers.py'
step "release build and tests" preset_build_and_test release
step "harness package: install, build the example against it, run its CTest entries" \
  example_against_installed_package
step "run.sh: set-up on stderr, only the reports of golden_live and golden_cases on stdout" \
  bash tests/run_script_test.sh
step "fuzzing: every libFuzzer target for a short bounded time" scripts/fuzz.sh 20
step "Bazel: the suite and the case files in three shards each, checked from their JUnit files" \
  scripts/bazel_test.sh
step "address/undefined sanitizer build and tests" preset_build_and_test asan
step "thread sanitizer build and tests" preset_build_and_test tsan
if [ "$WITH_WINDOWS" = 1 ]; then
  step "Windows cross build and tests under wine" windows_build_and_test
fi
echo "== all steps passed"
