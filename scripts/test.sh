#!/usr/bin/env bash
# Sets up and runs every test of the project: the normal build with its tests and golden_live
# itself against the stand-in, the same tests built with the address/undefined and the thread
# sanitizers, and at the end the Windows cross build, its tests and golden_live.exe under wine
# (WITH_WINDOWS=0 leaves the Windows part out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WITH_WINDOWS=${WITH_WINDOWS:-1}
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
build_and_test build-tsan "" -DCMAKE_BUILD_TYPE=Debug -DGOLDEN_LIVE_SANITIZE=thread

if [ "$WITH_WINDOWS" = 1 ]; then
  # wine runs headless and without input: no display, its diagnostics off, and the prefix that the
  # configure step creates in the build tree (the toolchain file points CTest at it too).
  unset DISPLAY WAYLAND_DISPLAY
  export WINEDEBUG=-all WINEPREFIX="$root/build-win/wineprefix"
  build_and_test build-win "" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" </dev/null
  wine=$(grep -m1 '^GOLDEN_LIVE_WINE:' "$root/build-win/CMakeCache.txt" | cut -d= -f2-)
  (cd "$root/build-win" && "$wine" golden_live.exe </dev/null)
  # The tests keep a wine server alive for a minute after them; end it now.
  "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k || true
fi
