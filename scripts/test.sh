#!/usr/bin/env bash
# Sets up and runs every test of the project, one step after another, each announced by a
# "== step: ..." line: for each configuration of CMakePresets.json (release, asan, tsan, then the
# Windows cross build "mingw" run under wine) configure, build and CTest, which runs the
# project's own tests and golden_live. WITH_WINDOWS=0 leaves the Windows part out.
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
  local wineserver
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  WINEPREFIX="$root/build-win/wineprefix" "$wineserver" -k || true
}

cd "$root"
step "set up the machine" scripts/setup.sh
step "release build and tests" preset_build_and_test release
step "address/undefined sanitizer build and tests" preset_build_and_test asan
step "thread sanitizer build and tests" preset_build_and_test tsan
if [ "$WITH_WINDOWS" = 1 ]; then
  step "Windows cross build and tests under wine" windows_build_and_test
fi
echo "== all steps passed"
