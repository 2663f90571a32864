#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and runs
# them all at once, each for a bounded time, starting from the seeds under fuzz/corpus/<target>/.
# Any finding fails the script; the input that caused it is left in the build directory.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz
targets=(fuzz_command_line fuzz_terminfo fuzz_parameters fuzz_exit_code fuzz_escapers fuzz_answer fuzz_case_file)
# clang 16: Debian 12's clang 14 lacks the built-in that std::source_location needs in libstdc++ 12.
if ! command -v clang++-16 >/dev/null || [ ! -e "$(clang++-16 -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
    clang-16 libclang-rt-16-dev >&2
fi
CXX=clang++-16 CC=clang-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGOLDEN_LIVE_TESTS=OFF -DGOLDEN_LIVE_FUZZ=ON -DGOLDEN_LIVE_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target "${targets[@]}"
# The targets run side by side (each libFuzzer process is single-threaded); their reports are
# read once all have ended, in the order of the list.
pids=()
# An interrupted run ends the targets still running.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus" "$build/findings/$target"
  # The working corpus grows in the build tree; the checked-in seeds are only read. The case
  # files of tests/cases/ seed the case-file reader as they are (libFuzzer reads folders through).
  seeds=("$root/fuzz/corpus/$target")
  [ "$target" != fuzz_case_file ] || seeds+=("$root/tests/cases")
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$corpus" "${seeds[@]}" >"$build/findings/$target.log" 2>&1 &
  pids+=($!)
done
echo "== ${#targets[@]} targets side by side: ${seconds}s each"
failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=$build/findings/$target.log
  if wait "${pids[$i]}"; then
    echo "== $target"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log"
  else
    tail -n 40 "$log" >&2
    echo "$target: finding in build-fuzz/findings/$target" >&2
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings"
