#!/usr/bin/env bash
# Builds golden_live with the benchmark programs, builds the C reference programs, and prints a
# table of paired-run ratios (see bench/measure.py). Not part of the tests: nothing here can fail
# on a time. Usage: scripts/bench.sh [--rounds N] [--capture-mib N] [--rows LETTERS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOLDEN_LIVE_TESTS=OFF \
  -DGOLDEN_LIVE_BENCH=ON >&2
cmake --build "$build" --target golden_live golden_cases kelda bench_trivial_cases \
  bench_thread_loop bench_gtest_trivial bench_compiled_cases bench_case_parse \
  bench_suite_repeated >&2
tools=$build/bench-tools
mkdir -p "$tools"
for program in spew c_reader c_spawner; do
  cc -O2 -o "$tools/$program" "$root/bench/$program.c" -lpthread
done
cp "$root/bench/record_kelda.sh" "$root/bench/listing_kelda.sh" "$tools/"
exec python3 "$root/bench/measure.py" "$build" "$tools" "$@"
