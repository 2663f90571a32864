#!/usr/bin/env bash
# scripts/run.sh keeps its standard output for the reports of golden_live and golden_cases alone:
# with the JSON format every line it prints is one JSON document (read line by line as it
# arrives), each run ends with its suite's "ok" event (golden_live's fifteen cases, then one per
# case file), and the set-up and build lines went to standard error. Against a changed program, a
# failed golden (and a failed case file) shows its diff and the hint that names scripts/run.sh,
# unless the caller turned the diff off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
ends=$(HARNESS_BOOTSTRAP=1 "$root/scripts/run.sh" -Z unstable-options --format json 2>"$err" |
  python3 -c '
import json, sys
events = []
for number, line in enumerate(sys.stdin, 1):
    try:
        events.append(json.loads(line))
    except ValueError as error:
        sys.exit(f"line {number} is not JSON ({error}): {line!r}")
if not events:
    sys.exit("no output")
if events[-1].get("type") != "suite":
    sys.exit(f"the output does not end with a suite event: {events[-1]}")
print(" ".join("%s:%s" % (e.get("event"), e.get("passed")) for e in events
               if e.get("type") == "suite" and e.get("event") != "started"))
print(f"{len(events)} JSON lines", file=sys.stderr)
')
# The case files are what golden_cases lists, counted once run.sh has built it.
case_files=$("$root/build-run/golden_cases" --list | grep -c ': test$')
[ "$ends" = "ok:15 ok:$case_files" ] ||
  { echo "the runs did not end with 15 and $case_files passed cases: $ends" >&2; exit 1; }
echo "both suites ok"
# What the build printed is on standard error (ninja's progress lines, at least on a rebuild's
# "no work to do").
grep -qE '^\[[0-9]+/[0-9]+\]|ninja: no work to do' "$err" || { cat "$err"; exit 1; }

# The stand-in with one more line on stdout: golden_list_empty's golden stdout no longer matches.
run_changed() {  # extra environment for scripts/run.sh
  env "$@" KELDA_UNCHANGED="$root/build-run/kelda" KELDA_BINARY="$root/tests/changed_kelda.sh" \
    "$root/scripts/run.sh" --exact golden_list_empty list/empty 2>/dev/null || true
}
out=$(run_changed)
expected='--- tests/golden/live/list_empty.stdout
+++ received stdout
@@ -0,0 +1 @@
+changed
hint: GOLDEN_LIVE_ARTIFACTS=<dir> scripts/run.sh --exact golden_list_empty keeps what the program printed in <dir>/golden_list_empty/; GOLDEN_LIVE_BLESS=1 scripts/run.sh --exact golden_list_empty accepts it as the new golden'
case "$out" in
  *"$expected"*) echo "a failed golden ends its diff with the hint" ;;
  *) printf 'the diff and hint are not in the output:\n%s\n' "$out"; exit 1 ;;
esac
expected='--- tests/cases/list/empty.md:11
+++ received stdout
@@ -0,0 +1 @@
+changed
hint: GOLDEN_LIVE_ARTIFACTS=<dir> scripts/run.sh --exact list/empty keeps what the program printed in <dir>/list/empty/; GOLDEN_LIVE_BLESS=1 scripts/run.sh --exact list/empty accepts it as the new golden'
case "$out" in
  *"$expected"*) echo "a failed case file ends its diff with the hint" ;;
  *) printf 'the case file'"'"'s diff and hint are not in the output:\n%s\n' "$out"; exit 1 ;;
esac
out=$(run_changed GOLDEN_LIVE_DIFF=)
case "$out" in
  *"+++ received stdout"* | *"hint: "*) printf 'GOLDEN_LIVE_DIFF= did not turn the diff off:\n%s\n' "$out"; exit 1 ;;
  *"left: [99, 104, 97,"*) echo "GOLDEN_LIVE_DIFF= turns it off" ;;
  *) printf 'no failure report:\n%s\n' "$out"; exit 1 ;;
esac
