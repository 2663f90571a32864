#!/usr/bin/env bash
# scripts/run.sh keeps its standard output for golden_live alone: with the JSON format every line
# it prints is one JSON document (read line by line as it arrives), the run ends with the suite's
# "ok" event, and the set-up and build lines went to standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
HARNESS_BOOTSTRAP=1 "$root/scripts/run.sh" -Z unstable-options --format json 2>"$err" |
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
last = events[-1]
if (last.get("type"), last.get("event"), last.get("passed")) != ("suite", "ok", 15):
    sys.exit(f"the run did not end with 15 passed cases: {last}")
print(f"{len(events)} JSON lines, suite ok")
'
# What the build printed is on standard error (ninja's progress lines, at least on a rebuild's
# "no work to do").
grep -qE '^\[[0-9]+/[0-9]+\]|ninja: no work to do' "$err" || { cat "$err"; exit 1; }
