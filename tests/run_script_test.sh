#!/usr/bin/env bash
# scripts/run.sh keeps its standard output for the reports of golden_live and golden_cases alone:
# with the JSON format every line it prints is one JSON document (read line by line as it
# arrives), each run ends with its suite's "ok" event (golden_live's fifteen cases, then one per
# case file), and the set-up and build lines went to standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
case_files=$(find "$root/tests/cases" -name '*.md' -not -path '*.in/*' -not -name '.*' | wc -l)
HARNESS_BOOTSTRAP=1 "$root/scripts/run.sh" -Z unstable-options --format json 2>"$err" |
  python3 -c '
import json, sys
case_files = int(sys.argv[1])
events = []
for number, line in enumerate(sys.stdin, 1):
    try:
        events.append(json.loads(line))
    except ValueError as error:
        sys.exit(f"line {number} is not JSON ({error}): {line!r}")
if not events:
    sys.exit("no output")
ends = [(e.get("event"), e.get("passed")) for e in events
        if e.get("type") == "suite" and e.get("event") != "started"]
if ends != [("ok", 15), ("ok", case_files)] or events[-1].get("type") != "suite":
    sys.exit(f"the runs did not end with 15 and {case_files} passed cases: {ends}")
print(f"{len(events)} JSON lines, both suites ok")
' "$case_files"
# What the build printed is on standard error (ninja's progress lines, at least on a rebuild's
# "no work to do").
grep -qE '^\[[0-9]+/[0-9]+\]|ninja: no work to do' "$err" || { cat "$err"; exit 1; }
