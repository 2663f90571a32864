#!/usr/bin/env bash
# CI step: the suite under Bazel, sharded. Runs `bazel test //:golden_live` and `bazel test
# //:golden_cases` (the case files; three shards each) and checks from the shards' JUnit files
# that they ran disjoint parts of the case list that together are all of it, and that each shard
# touched its status file; then the same with --test_filter (one case); then runs against a
# program that does not exist and one whose filter names no case, which Bazel must report as
# failed. Then bless: `bazel run` in a scratch copy of the workspace, against a changed program,
# rewrites that workspace's golden file and case file and leaves the runfiles links as they were;
# `bazel test` with bless asked for is refused.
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

# One server for all the commands below, ended when this script ends however it ends (and one
# for the scratch workspace of the bless check). The disk cache lets that workspace take what
# this one built.
bazel=(bazel --output_user_root="$root/build-bazel/root" --max_idle_secs=600)
cache=--disk_cache="$root/build-bazel/disk-cache"
scratch="$root/build-bazel/bless-workspace"
trap '"${bazel[@]}" shutdown; [ ! -d "$scratch" ] || (cd "$scratch" && "${bazel[@]}" shutdown)' EXIT

# Runs the target's shards and checks them against its --list (run from the project root, where
# golden_cases finds tests/cases/ as its runfiles hold it), then a run filtered to one case.
sharded_run() {  # target, one case
  local target=$1 one=$2 testlogs bin cases
  step "bazel test //:$target ($shards shards)"
  "${bazel[@]}" test "//:$target" "$cache" --nocache_test_results
  testlogs="$("${bazel[@]}" info bazel-testlogs)/$target"
  bin="$("${bazel[@]}" info bazel-bin)/$target"
  mapfile -t cases < <("$bin" --list | sed -n 's/: test$//p')
  [ ${#cases[@]} -gt 0 ] || { echo "error: $target --list named no case" >&2; exit 1; }

  step "shard check of $target (${#cases[@]} cases)"
  python3 "$root/scripts/bazel_shard_check.py" "$testlogs" "$shards" "${cases[@]}"

  step "bazel test //:$target --test_filter=$one"
  "${bazel[@]}" test "//:$target" "$cache" --nocache_test_results --test_filter="$one"
  python3 "$root/scripts/bazel_shard_check.py" "$testlogs" "$shards" "$one"
}

sharded_run golden_live golden_list_empty
sharded_run golden_cases list/empty
testlogs="$("${bazel[@]}" info bazel-testlogs)/$target"

# Runs `bazel test //:$target` with the given arguments, which must fail: Bazel's exit code 3 (the
# build succeeded and tests failed; 1 would be a build failure) and the target reported FAILED.
expect_failed_run() {
  local log="$root/build-bazel/failing_run.log" status
  set +e
  "${bazel[@]}" test "//:$target" "$cache" --nocache_test_results --test_output=summary "$@" 2>&1 |
    tee "$log"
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

# Checks that each shard's log of the last run holds the text.
every_shard_log_says() {
  for i in $(seq 1 "$shards"); do
    shard_log="$testlogs/shard_${i}_of_${shards}/test.log"
    if ! grep -qF "$1" "$shard_log"; then
      echo "error: shard $i of $shards does not say: $1" >&2
      cat "$shard_log" >&2
      exit 1
    fi
  done
}

mistyped=golden_lsit_empty
step "bazel test //:$target --test_filter=$mistyped, which names no case (must fail)"
expect_failed_run --test_filter="$mistyped"
every_shard_log_says "TESTBRIDGE_TEST_ONLY is \`$mistyped\`, which selects no case"
echo "a filter that names no case fails every shard, as it must"

step "bazel test //:$target with GOLDEN_LIVE_BLESS=1 (must be refused)"
expect_failed_run --test_env=GOLDEN_LIVE_BLESS=1
every_shard_log_says "GOLDEN_LIVE_BLESS=1 refused: under \`bazel test\`"
every_shard_log_says "GOLDEN_LIVE_BLESS=1 bazel run //:$target"
target=golden_cases expect_failed_run --test_env=GOLDEN_LIVE_BLESS=1
echo "bless under bazel test is refused, naming bazel run"

rm -rf "$scratch"
mkdir -p "$scratch"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$scratch"
kelda="$("${bazel[@]}" info bazel-bin)/standin/kelda/kelda"

# GOLDEN_LIVE_BLESS=1 bazel run of one case in the scratch workspace, against the stand-in with
# one more line on standard output: it must report the file blessed, leave this workspace's
# folder as it is, and every runfiles entry of that folder a link.
bless_run() {  # target, case, the file blessed, its folder
  local target=$1 one=$2 file=$3 folder=$4 log="$root/build-bazel/bless_$1.log" runfiles
  step "GOLDEN_LIVE_BLESS=1 bazel run //:$target in the scratch workspace, against a changed program"
  (cd "$scratch" && CI=force GOLDEN_LIVE_BLESS=1 KELDA_UNCHANGED="$kelda" \
    KELDA_BINARY="$root/tests/changed_kelda.sh" \
    "${bazel[@]}" run "//:$target" "$cache" -- --exact "$one") 2>&1 | tee "$log"
  grep -qx "blessed $file (updated)" "$log"
  git diff --quiet -- "$folder"
  runfiles="$(cd "$scratch" && "${bazel[@]}" info bazel-bin)/$target.runfiles"
  if find "$runfiles" -path "*/$folder/*" -type f | grep .; then
    echo "error: bless replaced runfiles links by files (above)" >&2
    exit 1
  fi
}

bless_run golden_live golden_list_empty tests/golden/live/list_empty.stdout tests/golden/live
[ "$(cat "$scratch/tests/golden/live/list_empty.stdout")" = changed ]
echo "bless under bazel run wrote the scratch workspace's golden, and no runfiles link"
bless_run golden_cases list/empty tests/cases/list/empty.md tests/cases
grep -A1 -x '```stdout' "$scratch/tests/cases/list/empty.md" | grep -qx changed
echo "bless under bazel run wrote the scratch workspace's case file, and no runfiles link"

step "done"
