#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; does nothing when all is there.
# `setup.sh run` installs only what building golden_live and the stand-in needs (scripts/run.sh);
# `setup.sh all` also what fuzzing and Bazel need, so that scripts/test.sh installs everything
# before its steps run side by side (two package installs at once would fight over apt's lock).
set -euo pipefail
packages=(g++ cmake ninja-build nlohmann-json3-dev libdtl-dev libdw-dev)
if [ "${1:-}" != run ]; then
  packages+=(libgtest-dev ncurses-term ncurses-bin python3)
fi
if [ "${1:-}" = all ]; then
  # clang 16 and its fuzzer runtime for scripts/fuzz.sh, Bazel for scripts/bazel_test.sh.
  packages+=(clang-16 libclang-rt-16-dev bazel-bootstrap)
fi
if [ "${WITH_WINDOWS:-0}" = 1 ]; then
  # wine64 alone leaves the wine and wineserver commands out: they come with wine.
  packages+=(g++-mingw-w64-x86-64 wine64 wine)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
