#!/usr/bin/env bash
# Sets up, builds, and runs golden_live against the stand-in program. Extra arguments go to
# golden_live (for example --exact golden_list_empty, or --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build"
exec "$root/build/golden_live" "$@"
