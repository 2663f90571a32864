#!/usr/bin/env bash
# CI step: the suite under Bazel, sharded. Runs `bazel test //:golden_live` and
# `bazel test //:golden_cases` (three shards each) and checks from the shards' JUnit files that
# they ran disjoint parts of the case list that together are all of it, and that each shard
# touched its status file; then the same with --test_filter (one case); then runs of golden_live
# against a program that does not exist and with a filter that names no case, which Bazel must
# report as failed.
# Offline: Bazel's output lives in build-bazel/ and the repositories it would download are served
# from third_party/bazel/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target=golden_live
shards=3

step() { printf '== bazel: %s (%ds)\n' "$1" "$SECONDS"; }

step "setup"
"$root/scripts/setup.sh"
if ! dpkg-query -W -f='${Status}' bazel-bootstrap 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends bazel-bootstrap
fi
python3 "$root/scripts/bazel_shard_check_test.py"

# One server for all the commands below, ended when this script ends however it ends.
bazel=(bazel --output_user_root="$root/build-bazel/root" --max_idle_secs=600)
trap '"${bazel[@]}" shutdown' EXIT

# Runs the target's shards, checks them against its --list, then a run filtered to one case.
sharded_run() {  # target, one case
  local target=$1 one=$2 testlogs bin cases
  step "bazel test //:$target ($shards shards)"
  "${bazel[@]}" test "//:$target" --nocache_test_results
  testlogs="$("${bazel[@]}" info bazel-testlogs)/$target"
  bin="$("${bazel[@]}" info bazel-bin)/$target"
  # From the project root, where golden_cases finds tests/cases/ as its runfiles hold it.
  mapfile -t cases < <("$bin" --list | sed -n 's/: test$//p')
  [ ${#cases[@]} -gt 0 ] || { echo "error: $target --list named no case" >&2; exit 1; }

  step "shard check of $target (${#cases[@]} cases)"
  python3 "$root/scripts/bazel_shard_check.py" "$testlogs" "$shards" "${cases[@]}"

  step "bazel test //:$target --test_filter=$one"
  "${bazel[@]}" test "//:$target" --nocache_test_results --test_filter="$one"
  python3 "$root/scripts/bazel_shard_check.py" "$testlogs" "$shards" "$one"
}

sharded_run golden_live golden_list_empty
# The case files, one case per file of tests/cases/ (the runfiles).
sharded_run golden_cases list/empty
testlogs="$("${bazel[@]}" info bazel-testlogs)/$target"

# Runs `bazel test //:$target` with the given arguments, which must fail: Bazel's exit code 3 (the
# build succeeded and tests failed; 1 would be a build failure) and the target reported FAILED.
expect_failed_run() {
  local log="$root/build-bazel/failing_run.log" status
  set +e
  "${bazel[@]}" test "//:$target" --nocache_test_results --test_output=summary "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 3 ] || ! grep -Eq "^//:$target +FAILED" "$log"; then
    echo "error: expected Bazel to report //:$target as FAILED with exit code 3, got $status" >&2
    exit 1
  fi
}

step "bazel test //:$target with a program under test that does not exist (must fail)"
expect_failed_run --test_env=KELDA_BINARY=no-such-kelda
echo "failing run reported as failed (exit code 3), as it must be"
target=golden_cases expect_failed_run --test_env=KELDA_BINARY=no-such-kelda
echo "the case files fail the same way"

mistyped=golden_lsit_empty
step "bazel test //:$target --test_filter=$mistyped, which names no case (must fail)"
expect_failed_run --test_filter="$mistyped"
for i in $(seq 1 "$shards"); do
  shard_log="$testlogs/shard_${i}_of_${shards}/test.log"
  if ! grep -q "TESTBRIDGE_TEST_ONLY is \`$mistyped\`, which selects no case" "$shard_log"; then
    echo "error: shard $i of $shards does not say that the filter selects no case:" >&2
    cat "$shard_log" >&2
    exit 1
  fi
done
echo "a filter that names no case fails every shard, as it must"

step "done"
